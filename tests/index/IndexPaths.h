#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "index/IndexFile.h"

namespace kavro::test {

// Every record's path of the index file, in file order.
inline std::vector<std::string> indexPaths(const std::string& indexPath) {
    MappedIndex mapped(indexPath);
    const IndexView view = mapped.view();
    std::vector<std::string> paths;
    std::size_t pos = 0;
    int32_t parent;
    std::string_view name;
    std::size_t next;
    while (view.recordAt(pos, parent, name, next) && !name.empty()) {
        paths.push_back(view.folderPath(pos));
        pos = next;
    }
    return paths;
}

}  // namespace kavro::test
