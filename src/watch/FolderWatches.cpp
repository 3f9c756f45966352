/*
 * Works out how many inotify watches may be taken, places them on a list of folders and reduces
 * the queued events to a single yes or no. The cap comes from /proc: the system limit less what
 * the user's other processes hold. Placing watches and reading events share m_paths, keyed by
 * watch descriptor: the first fills and trims it, the second removes entries whose watch the
 * kernel has ended. Without a valid inotify descriptor both return at once.
 */
#include "FolderWatches.h"

#include <dirent.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <set>
#include <string_view>

namespace kavro {

namespace {

constexpr uint32_t kMask = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_ATTRIB |
                           IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR | IN_DONT_FOLLOW |
                           IN_EXCL_UNLINK;
constexpr std::size_t kMostWatches = 8192;

long readNumber(const char* path) {
    std::FILE* f = std::fopen(path, "re");
    if (!f) return -1;
    long n = -1;
    if (std::fscanf(f, "%ld", &n) != 1) n = -1;
    std::fclose(f);
    return n;
}

// The inotify watches that this user's processes hold, except those of this process: the
// watches of every inotify descriptor /proc shows.
std::size_t watchesOfOthers() {
    std::size_t count = 0;
    const uid_t self = ::getuid();
    const pid_t me = ::getpid();
    DIR* proc = ::opendir("/proc");
    if (!proc) return 0;
    while (const dirent* p = ::readdir(proc)) {
        if (p->d_name[0] < '0' || p->d_name[0] > '9') continue;
        if (std::atol(p->d_name) == me) continue;
        const std::string base = std::string("/proc/") + p->d_name;
        struct stat st {};
        if (::stat(base.c_str(), &st) != 0 || st.st_uid != self) continue;
        DIR* fds = ::opendir((base + "/fd").c_str());
        if (!fds) continue;
        while (const dirent* f = ::readdir(fds)) {
            if (f->d_name[0] == '.') continue;
            char target[64];
            const std::string link = base + "/fd/" + f->d_name;
            // readlink adds no terminator, so the comparison relies on the returned length. A
            // longer target is cut at 63 bytes, which still cannot equal the 18-byte name.
            const ssize_t n = ::readlink(link.c_str(), target, sizeof target - 1);
            if (n <= 0 ||
                std::string_view(target, static_cast<std::size_t>(n)) != "anon_inode:inotify")
                continue;
            std::ifstream info(base + "/fdinfo/" + f->d_name);
            std::string line;
            while (std::getline(info, line))
                if (line.rfind("inotify wd:", 0) == 0) ++count;
        }
        ::closedir(fds);
    }
    ::closedir(proc);
    return count;
}

}  // namespace

std::size_t FolderWatches::bound(std::size_t limit) {
    const long max = readNumber("/proc/sys/fs/inotify/max_user_watches");
    std::size_t most = kMostWatches;
    if (max > 0) {
        const std::size_t used = watchesOfOthers();
        // With a maximum of 65536 and 5536 used, 60000 are free and a tenth is 6000; with 1048576
        // and none used, the tenth is 104857 and kMostWatches keeps the result at 8192. When used
        // reaches max, free is 0 instead of a wrapped unsigned difference.
        const std::size_t free = used < static_cast<std::size_t>(max) ? max - used : 0;
        most = std::min(most, free / 10);
    }
    if (limit != 0) most = std::min(most, limit);
    return most;
}

FolderWatches::FolderWatches() : m_fd(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {}

std::size_t FolderWatches::watch(const std::vector<std::string>& folders, std::size_t bound,
                                 bool& roomLeft) {
    roomLeft = true;
    if (!m_fd.valid()) return 0;
    std::set<int> wanted;
    std::size_t added = 0;
    for (const std::string& folder : folders) {
        if (wanted.size() >= bound) break;
        // A folder that is already watched gives back the descriptor it has, so it stays in wanted
        // but the emplace below does not count it as added.
        const int wd = ::inotify_add_watch(m_fd.get(), folder.c_str(), kMask);
        if (wd < 0) {
            if (errno == ENOSPC) {
                roomLeft = false;
                break;
            }
            continue;  // gone or not readable: a sweep finds what became of it
        }
        wanted.insert(wd);
        if (m_paths.emplace(wd, folder).second) ++added;
        m_peak = std::max(m_peak, m_paths.size());
    }
    // Dropping comes after adding, so a folder on both the old and the new list is watched without
    // a gap. Held watches that the loop above did not reach before a break are dropped too; a
    // bound of 0 drops them all.
    for (auto it = m_paths.begin(); it != m_paths.end();) {
        if (wanted.count(it->first)) {
            ++it;
            continue;
        }
        ::inotify_rm_watch(m_fd.get(), it->first);
        it = m_paths.erase(it);
    }
    return added;
}

bool FolderWatches::readEvents() {
    bool changed = false;
    if (!m_fd.valid()) return changed;
    alignas(inotify_event) char buffer[16 * 1024];
    for (;;) {
        // The descriptor is non-blocking, so an empty queue ends the loop with an error instead of
        // waiting.
        const ssize_t n = ::read(m_fd.get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        for (ssize_t at = 0; at < n;) {
            const auto* e = reinterpret_cast<const inotify_event*>(buffer + at);
            // Events vary in length, since e->len bytes of name follow the header. The step is
            // taken before the continue below, which would otherwise read the same event forever.
            at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
            if (e->mask & IN_IGNORED) {
                m_paths.erase(e->wd);  // the folder went; the next watch() may find another
                changed = true;
                continue;
            }
            if (e->mask & (IN_Q_OVERFLOW | IN_UNMOUNT | IN_DELETE_SELF | IN_MOVE_SELF))
                changed = true;
            else if (e->mask & IN_ISDIR)
                changed = true;  // a folder made, removed, moved, or its permissions changed
        }
    }
    return changed;
}

}  // namespace kavro
