#pragma once

#include <sys/stat.h>

#include <cstdint>

namespace kavro {

// Which file, in which state: a rebuild writes a new file (a new inode) and renames it over the
// old one, and any write changes the size or the modification time.
struct FileIdentity {
    uint64_t device = 0;
    uint64_t inode = 0;
    uint64_t size = 0;
    int64_t modifiedSeconds = 0;
    int64_t modifiedNanoseconds = 0;

    static FileIdentity of(const struct stat& st) {
        return FileIdentity{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino),
                            static_cast<uint64_t>(st.st_size),
                            static_cast<int64_t>(st.st_mtim.tv_sec),
                            static_cast<int64_t>(st.st_mtim.tv_nsec)};
    }
    bool operator==(const FileIdentity&) const = default;
};

}  // namespace kavro
