#include "window/FolderListItem.h"

namespace kavro {

bool FolderListItem::operator<(const QListWidgetItem& other) const {
    const QString a = text();
    const QString b = other.text();
    const int folded = QString::compare(a, b, Qt::CaseInsensitive);
    if (folded != 0) return folded < 0;
    return QString::compare(a, b, Qt::CaseSensitive) < 0;
}

}  // namespace kavro
