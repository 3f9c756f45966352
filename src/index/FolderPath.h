#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kavro {

// The one path rebuilder: the full path of the record at position, named name, with parent,
// from its parent chain. A drive root's name ends in its own backslash, so nothing is inserted
// after it; every other ancestor adds its name and a backslash.
//
// A link is followed only when it points strictly before the record that holds it, the first one
// included. A file that the builder wrote always holds such links, so for it nothing changes; in
// a damaged file this bounds the walk (no cycle, no step forward) and the path ends with the last
// record that could be followed backwards. A link into the last bytes of the file, where no record
// fits, reads as the end mark, whose empty name stands where the root's would.
//
// readAt(pos, parent, name) reads the record at pos into parent and name and returns false at the
// end of the index; name must stay valid until rebuildFolderPath returns.
template <class ReadAt>
std::string rebuildFolderPath(int64_t position, int32_t parent, std::string_view name,
                              ReadAt&& readAt) {
    std::vector<std::string_view> chain{name};  // from the folder up to its root
    bool reachedRoot = false;
    int64_t limit = position;
    while (parent >= 0 && parent < limit) {
        limit = parent;
        std::string_view up;
        if (!readAt(limit, parent, up)) {
            parent = -1;
            up = {};
        }
        chain.push_back(up);
        reachedRoot = parent == -1;
    }
    std::string s;
    for (std::size_t i = chain.size(); i-- > 0;) {
        s.append(chain[i]);
        if (i > 0 && !(reachedRoot && i == chain.size() - 1)) s.push_back('\\');
    }
    return s;
}

}  // namespace kavro
