#include <vector>

#include "IndexFile.h"
#include "RecordFormat.h"

namespace kavro {

bool IndexView::recordAt(std::size_t pos, int32_t& parent, std::string_view& name,
                         std::size_t& next) const {
    if (pos > m_size || m_size - pos < kRecordHeadBytes) {
        parent = -1;
        name = {};
        next = m_size;
        return false;
    }
    const unsigned char* head = m_data + pos;
    parent = decodeParent(head);
    const std::size_t afterHead = pos + kRecordHeadBytes;
    std::size_t body = std::size_t{head[4]} + 1;
    if (body > m_size - afterHead) body = m_size - afterHead;  // file ends inside the record
    next = afterHead + body;
    if (body == 0) {
        name = {};
        return true;
    }
    std::size_t len = m_data[afterHead];
    if (len > body - 1) len = body - 1;
    name = std::string_view(reinterpret_cast<const char*>(m_data + afterHead + 1), len);
    return true;
}

std::string IndexView::folderPath(std::size_t pos) const {
    int32_t parent = -1;
    std::string_view name;
    std::size_t next = 0;
    if (!recordAt(pos, parent, name, next)) return {};
    // Names from the folder up to its root; each step must go strictly backwards, which bounds
    // the walk and rules out cycles.
    std::vector<std::string_view> chain{name};
    bool reachedRoot = false;
    std::size_t limit = pos;
    while (parent >= 0 && static_cast<std::size_t>(parent) < limit) {
        const std::size_t at = static_cast<std::size_t>(parent);
        recordAt(at, parent, name, next);
        limit = at;
        chain.push_back(name);
        if (parent == -1) reachedRoot = true;  // a root's name ends in its own backslash
    }
    std::string s;
    for (std::size_t i = chain.size(); i-- > 0;) {
        s.append(chain[i]);
        if (i > 0 && !(reachedRoot && i == chain.size() - 1)) s.push_back('\\');
    }
    return s;
}

}  // namespace kavro
