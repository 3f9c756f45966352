#pragma once

#include <QListWidgetItem>

namespace kavro {

// An entry of the result list, which keeps its paths in PathOrder: alphabetically without regard
// to case, each folder followed by its sub-folders.
class FolderListItem final : public QListWidgetItem {
  public:
    explicit FolderListItem(const QString& path) : QListWidgetItem(path) {}
    bool operator<(const QListWidgetItem& other) const override;
};

}  // namespace kavro
