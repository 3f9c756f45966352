#pragma once

#include <QListWidgetItem>

namespace kavro {

// An entry of the result list. The list is sorted, and sorts paths alphabetically without regard
// to case; paths that differ only in case keep a fixed order among themselves.
class FolderListItem final : public QListWidgetItem {
  public:
    explicit FolderListItem(const QString& path) : QListWidgetItem(path) {}
    bool operator<(const QListWidgetItem& other) const override;
};

}  // namespace kavro
