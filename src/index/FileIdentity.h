#pragma once

#include <sys/stat.h>

#include <cstdint>

namespace kavro {

// Which file, in which state: a rebuild writes a new file (a new inode) and renames it over the
// old one, and any write changes the size or the modification time. The modification time can
// be set back by anyone who may write the file; the change time cannot: the system sets it to
// the present at every write, at every change of the file's attributes and at every setting of
// its times, so a file that shows the same change time has not been touched since.
struct FileIdentity {
    uint64_t device = 0;
    uint64_t inode = 0;
    uint64_t size = 0;
    int64_t modifiedSeconds = 0;
    int64_t modifiedNanoseconds = 0;
    int64_t changedSeconds = 0;
    int64_t changedNanoseconds = 0;

    static FileIdentity of(const struct stat& st) {
        return FileIdentity{
            static_cast<uint64_t>(st.st_dev),         static_cast<uint64_t>(st.st_ino),
            static_cast<uint64_t>(st.st_size),        static_cast<int64_t>(st.st_mtim.tv_sec),
            static_cast<int64_t>(st.st_mtim.tv_nsec), static_cast<int64_t>(st.st_ctim.tv_sec),
            static_cast<int64_t>(st.st_ctim.tv_nsec)};
    }
    bool operator==(const FileIdentity&) const = default;
};

}  // namespace kavro
