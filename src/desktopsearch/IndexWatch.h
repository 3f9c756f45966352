#pragma once

#include <sys/types.h>

#include <ctime>
#include <memory>
#include <optional>
#include <string>

#include "index/IndexFile.h"

namespace kavro {

// Keeps the index file mapped between searches. A rebuild writes a new file and renames it over
// the old one, so each request compares the file now at the path (device, inode, size, change
// time) with the mapped one and maps it anew only when they differ: one stat per request.
class IndexWatch final {
  public:
    // The index at nativePath, or nothing when it is missing or cannot be read.
    std::optional<IndexView> view(const std::string& nativePath);

  private:
    struct Identity {
        dev_t device = 0;
        ino_t inode = 0;
        off_t size = 0;
        timespec modified{};
        bool operator==(const Identity& other) const;
    };

    std::string m_path;
    Identity m_identity;
    std::unique_ptr<MappedIndex> m_mapped;
};

}  // namespace kavro
