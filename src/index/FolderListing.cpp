#include "FolderListing.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "BuildHooks.h"
#include "ExcludeRules.h"
#include "IndexError.h"
#include "posix/UniqueFd.h"

namespace kavro {

namespace {

// Mirrors the variable-length record that getdents64 writes; d_reclen, not sizeof, leads to the
// next one.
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
        // The kernel fills up to buffer.size() bytes, so the caller must size the vector, not
        // merely reserve it.
        const long n = ::getdents64(fd, buffer.data(), buffer.size());
        if (n == 0) return count;
        if (n < 0) {
            if (errno == EINTR) continue;
            if (!isUnreadableFolderError(errno)) throw IndexError::fromErrno(errno);
            broke = true;
            return count;
        }
        for (long off = 0; off < n;) {
            const auto* d = reinterpret_cast<const LinuxDirent64*>(buffer.data() + off);
            // Advances before any of the skips below, so a continue cannot stall on the same
            // record.
            off += d->d_reclen;
            const char* name = d->d_name;
            if (name[0] == '.') continue;
            bool isDir = d->d_type == DT_DIR;
            if (d->d_type == DT_UNKNOWN) {
                struct stat st {};
                if (::fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
                    if (!isUnreadableFolderError(errno)) throw IndexError::fromErrno(errno);
                    continue;  // gone since it was listed
                }
                isDir = S_ISDIR(st.st_mode);
            }
            if (!isDir) continue;
            const std::size_t len = std::strlen(name);
            if (len > 255) continue;  // cannot come from a Linux filesystem
            if (exclude && exclude->excludesEntry(fd, name, len, d->d_ino, statAll)) continue;
            // Lengths above 127 may turn negative in a char, so a reader must convert through
            // unsigned char. The name "abc" is stored as 3, a, b, c.
            names.push_back(static_cast<char>(len));
            names.append(name, len);
            ++count;
        }
    }
}

int openSubFolder(int dirFd, const char* name) {
    int fd;
    do {
        // With O_NOFOLLOW, a symbolic link put in the folder's place makes the open fail instead
        // of leading the walk elsewhere.
        fd = ::openat(dirFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    return fd < 0 ? -errno : fd;
}

namespace {

// fd when it is the folder of device dev and inode ino; else it is closed.
int checkedFolder(int fd, dev_t dev, ino_t ino) {
    if (fd < 0) return fd;
    UniqueFd folder(fd);
    struct stat st {};
    if (::fstat(fd, &st) != 0) return -errno;
    if (st.st_dev != dev || st.st_ino != ino) return -ENOENT;
    return folder.release();
}

// The walk of openFolderBelow one name at a time, for kernels without openat2 (or where it is
// refused) and for paths it does not take.
int openStepByStep(int rootFd, const std::string& relative) {
    UniqueFd folder;  // the level reached below rootFd, which stays the caller's
    std::size_t from = 0;
    while (from <= relative.size()) {
        std::size_t to = relative.find('/', from);
        if (to == std::string::npos) to = relative.size();
        const int next = openSubFolder(folder.valid() ? folder.get() : rootFd,
                                       relative.substr(from, to - from).c_str());
        if (next < 0) return next;
        folder.reset(next);
        from = to + 1;
    }
    return folder.valid() ? folder.release() : rootFd;
}

}  // namespace

int reopenSubFolder(int parentFd, const std::string& name, dev_t dev, ino_t ino) {
    return checkedFolder(openSubFolder(parentFd, name.c_str()), dev, ino);
}

int openFolderBelow(int rootFd, const std::string& relative, dev_t dev, ino_t ino) {
    open_how how{};
    how.flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_XDEV | RESOLVE_NO_MAGICLINKS;
    long fd;
    int attempts = 0;
    do {
        fd = ::syscall(SYS_openat2, rootFd, relative.c_str(), &how, sizeof how);
        // EAGAIN: a rename elsewhere on the filesystem made the kernel give up; soon tried again.
    } while (fd < 0 && (errno == EINTR || (errno == EAGAIN && ++attempts < 3)));
    if (fd >= 0) return checkedFolder(static_cast<int>(fd), dev, ino);
    switch (errno) {
        case ENOSYS:        // an older kernel
        case EPERM:         // a filter that refuses the call
        case EAGAIN:        // renames all the while
        case EXDEV:         // a bind mount of the same filesystem on the way
        case ENAMETOOLONG:  // deeper than one path can reach
        case E2BIG:
        case EINVAL:
            return checkedFolder(openStepByStep(rootFd, relative), dev, ino);
        default:
            return -errno;
    }
}

int duplicateFolder(int fd) {
    const int copy = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    return copy < 0 ? -errno : copy;
}

void countUnreadableFolder(int err, uint64_t& unreadable) {
    if (!isUnreadableFolderError(err)) throw IndexError::fromErrno(err);
    ++unreadable;
}

std::size_t folderDescriptorBudget() {
    uint64_t limit = 1024;
    struct rlimit rl {};
    if (::getrlimit(RLIMIT_NOFILE, &rl) == 0) {
        if (rl.rlim_cur < rl.rlim_max) {
            // Raised on a copy, so that rl still holds the limit in force if setrlimit fails.
            struct rlimit raised = rl;
            raised.rlim_cur = rl.rlim_max;
            if (::setrlimit(RLIMIT_NOFILE, &raised) == 0) rl = raised;
        }
        limit = rl.rlim_cur == RLIM_INFINITY ? uint64_t{1} << 20 : uint64_t{rl.rlim_cur};
    }
    // Descriptor numbers below the limit in use now (the limit bounds the numbers, so one
    // inherited above it takes no room); the one that reads the list is counted too, which errs
    // on the safe side. Without /proc the 64 lowest numbers count as used.
    uint64_t used = 64;
    if (DIR* dir = ::opendir("/proc/self/fd")) {
        used = 0;
        while (const dirent* e = ::readdir(dir))
            if (e->d_name[0] != '.' && std::strtoull(e->d_name, nullptr, 10) < limit) ++used;
        ::closedir(dir);
    }
    // With a limit of 1024 and 24 descriptors in use, the budget is 500; it is 0 when nothing is
    // free, which also keeps the unsigned subtraction from wrapping.
    const uint64_t budget = limit > used ? (limit - used) / 2 : 0;
    return static_cast<std::size_t>(std::min<uint64_t>(budget, SIZE_MAX));
}

}  // namespace kavro
