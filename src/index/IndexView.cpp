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
    std::string s(name);
    // Each step must go strictly backwards, which bounds the walk and rules out cycles.
    std::size_t limit = pos;
    while (parent >= 0 && static_cast<std::size_t>(parent) < limit) {
        const std::size_t at = static_cast<std::size_t>(parent);
        int32_t up = -1;
        recordAt(at, up, name, next);
        limit = at;
        if (up == -1) {
            s.insert(0, name);
            break;
        }
        s.insert(0, 1, '\\');
        s.insert(0, name);
        parent = up;
    }
    return s;
}

}  // namespace kavro
