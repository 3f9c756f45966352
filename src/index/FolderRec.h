#pragma once

#include <cstdint>
#include <string>

namespace kavro {

// One folder of the index in memory. Parent is the byte position of the containing folder's
// record, -1 for a drive root and for the end mark. Name is the stored name (at most 255 bytes,
// raw bytes as the directory enumeration delivered them). Path is filled only for search hits.
// Position is where the record was read (the end of the file for the end mark); the path
// rebuilder follows Parent only when it lies before it.
struct FolderRec {
    int32_t Parent = -1;
    std::string Name;
    std::string Path;
    int64_t Position = -1;
};

}  // namespace kavro
