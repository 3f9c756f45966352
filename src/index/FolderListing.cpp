#include "FolderListing.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "BuildHooks.h"
#include "ExcludeRules.h"

namespace kavro {

namespace {

struct LinuxDirent64 {
    ino64_t d_ino;
    off64_t d_off;
    unsigned short d_reclen;
    unsigned char d_type;
    char d_name[];
};

}  // namespace

std::size_t appendSubFolderNames(int fd, std::vector<char>& buffer, std::string& names, bool& broke,
                                 const ExcludeRules* exclude, dev_t dev, ino_t ino) {
    broke = false;
    std::size_t count = 0;
    if (exclude && exclude->excludesFolder(dev, ino)) return 0;
    const bool statAll = exclude && exclude->holdsExcludedFolder(dev, ino);
    for (;;) {
        const long n = ::getdents64(fd, buffer.data(), buffer.size());
        if (n == 0) return count;
        if (n < 0) {
            if (errno == EINTR) continue;
            broke = true;
            return count;
        }
        for (long off = 0; off < n;) {
            const auto* d = reinterpret_cast<const LinuxDirent64*>(buffer.data() + off);
            off += d->d_reclen;
            const char* name = d->d_name;
            if (name[0] == '.') continue;
            bool isDir = d->d_type == DT_DIR;
            if (d->d_type == DT_UNKNOWN) {
                struct stat st {};
                isDir = ::fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
            }
            if (!isDir) continue;
            const std::size_t len = std::strlen(name);
            if (len > 255) continue;  // cannot come from a Linux filesystem
            if (exclude && exclude->excludesEntry(fd, name, len, d->d_ino, statAll)) continue;
            names.push_back(static_cast<char>(len));
            names.append(name, len);
            ++count;
        }
    }
}

int reopenSubFolder(int parentFd, const std::string& name, dev_t dev, ino_t ino) {
    const int fd = openSubFolder(parentFd, name.c_str());
    if (fd < 0) return -1;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || st.st_dev != dev || st.st_ino != ino) {
        ::close(fd);
        return -1;
    }
    return fd;
}

}  // namespace kavro
