/*
 * Sorts list entries by handing both texts to one shared PathOrder object.
 */
#include "window/FolderListItem.h"

#include "platform/PathOrder.h"

namespace kavro {

bool FolderListItem::operator<(const QListWidgetItem& other) const {
    static const PathOrder order;
    return order(text(), other.text());
}

}  // namespace kavro
