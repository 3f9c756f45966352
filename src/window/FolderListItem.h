#pragma once

#include <QListWidgetItem>

namespace kavro {

// An entry of the result list, which keeps its paths in PathOrder: alphabetically without regard
// to case, each folder followed by its sub-folders.
// An entry of the index also holds the folder's path on this system (nativePath).
class FolderListItem final : public QListWidgetItem {
  public:
    explicit FolderListItem(const QString& path, const QString& nativePath = QString())
        : QListWidgetItem(path) {
        if (!nativePath.isEmpty()) setData(kNativePathRole, nativePath);
    }
    bool operator<(const QListWidgetItem& other) const override;

    // The folder on this system when the entry came from the index, else empty.
    static QString nativePath(const QListWidgetItem& item) {
        return item.data(kNativePathRole).toString();
    }

  private:
    static constexpr int kNativePathRole = Qt::UserRole + 1;
};

}  // namespace kavro
