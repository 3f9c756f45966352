#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kavro {

// The names from a drive root down to the record at position (named name, with parent), one
// per record, from its parent chain; reachedRoot tells whether the chain ended at a root.
//
// A link is followed only when it points strictly before the record that holds it, the first one
// included. A file that the builder wrote always holds such links, so for it nothing changes; in
// a damaged file this bounds the walk (no cycle, no step forward) and the chain ends with the last
// record that could be followed backwards. A link into the last bytes of the file, where no record
// fits, reads as the end mark, whose empty name stands where the root's would.
//
// readAt(pos, parent, name) reads the record at pos into parent and name and returns false at the
// end of the index; the names must stay valid while the chain is used.
struct FolderChain {
    std::vector<std::string_view> names;  // from the root (or the last record reached) down
    bool reachedRoot = false;
};

template <class ReadAt>
FolderChain walkFolderChain(int64_t position, int32_t parent, std::string_view name,
                            ReadAt&& readAt) {
    FolderChain chain;
    chain.names.push_back(name);  // from the folder up to its root, reversed below
    chain.reachedRoot = parent == -1;
    int64_t limit = position;
    while (parent >= 0 && parent < limit) {
        limit = parent;
        std::string_view up;
        if (!readAt(limit, parent, up)) {
            parent = -1;
            up = {};
        }
        chain.names.push_back(up);
        chain.reachedRoot = parent == -1;
    }
    std::reverse(chain.names.begin(), chain.names.end());
    return chain;
}

// The one drive-form path rebuilder: the full path of the record from its parent chain
// (walkFolderChain). A drive root's name ends in its own backslash, so nothing is inserted after
// it; every other ancestor adds its name and a backslash.
template <class ReadAt>
std::string rebuildFolderPath(int64_t position, int32_t parent, std::string_view name,
                              ReadAt&& readAt) {
    const FolderChain chain = walkFolderChain(position, parent, name, readAt);
    std::string s;
    for (std::size_t i = 0; i < chain.names.size(); ++i) {
        s.append(chain.names[i]);
        if (i + 1 < chain.names.size() && !(chain.reachedRoot && i == 0)) s.push_back('\\');
    }
    return s;
}

}  // namespace kavro
