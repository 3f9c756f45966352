/*
 * Decodes folder records and paths straight from the index bytes through a RecordCursor. Each call
 * makes its own cursor, so calls share nothing but the bytes; the chain walks read through that
 * same cursor by way of ChainReader.
 */
#include "IndexView.h"

#include "FolderPath.h"
#include "IndexError.h"
#include "RecordCursor.h"

namespace kavro {

bool IndexView::recordAt(std::size_t pos, int32_t& parent, std::string_view& name,
                         std::size_t& next) const {
    RecordCursor cursor(m_data, m_size);
    const bool found = cursor.readAt(pos);
    parent = cursor.parent();
    name = cursor.name();
    next = cursor.next();
    return found;
}

namespace {

// Reads records for walkFolderChain and rebuildFolderPath.
struct ChainReader {
    // The caller's cursor, not a copy: each call leaves it at the record read last.
    RecordCursor& cursor;
    bool operator()(int64_t at, int32_t& parent, std::string_view& name) const {
        const bool found = cursor.readAt(static_cast<std::size_t>(at));
        parent = cursor.parent();
        name = cursor.name();
        return found;
    }
};

}  // namespace
// Defined here so that the header's templates can throw without including IndexError.h.
void IndexView::throwChangedWhileRead() { throw IndexError::changedWhileRead(); }

std::string IndexView::folderPath(std::size_t pos) const {
    RecordCursor cursor(m_data, m_size);
    // No record at pos gives an empty path.
    if (!cursor.readAt(pos)) return {};
    return rebuildFolderPath(static_cast<int64_t>(pos), cursor.parent(), cursor.name(),
                             ChainReader{cursor});
}

FolderChain IndexView::folderChain(std::size_t pos) const {
    RecordCursor cursor(m_data, m_size);
    if (!cursor.readAt(pos)) return {};
    return walkFolderChain(static_cast<int64_t>(pos), cursor.parent(), cursor.name(),
                           ChainReader{cursor});
}

}  // namespace kavro
