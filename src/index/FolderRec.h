#pragma once

#include <cstdint>
#include <string>

namespace kavro {

// One folder of the index in memory. Parent is the byte position of the containing folder's
// record, -1 for a drive root and for the end mark. Name is the stored name (at most 255 bytes,
// raw bytes as the directory enumeration delivered them). Path is filled only for search hits.
struct FolderRec {
    int32_t Parent = -1;
    std::string Name;
    std::string Path;
};

inline constexpr std::size_t kMaxNameBytes = 255;

}  // namespace kavro
