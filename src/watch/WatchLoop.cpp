#include "WatchLoop.h"

#include <dirent.h>
#include <fcntl.h>
#include <malloc.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <new>
#include <set>

#include "WatchLock.h"
#include "index/IndexError.h"
#include "posix/UniqueFd.h"

namespace kavro {

namespace {

using Clock = std::chrono::steady_clock;

// How soon after a reported change the sweep runs (the events of one action come together), and
// the least time between two such sweeps, at least twice what the last one took: a place where
// folders change all the time costs at most a third of the watcher's (idle) time.
constexpr auto kSettle = std::chrono::milliseconds(150);
constexpr auto kLeastGap = std::chrono::milliseconds(500);
// The folders that changed lately that are watched, besides the places.
constexpr std::size_t kChangedLately = 256;
// The sub-folders of one place that are watched.
constexpr std::size_t kSubFoldersPerPlace = 64;
constexpr int kMapFromBytes = 256 * 1024;

std::string parentOf(const std::string& folder) {
    const std::size_t slash = folder.find_last_of('/');
    if (slash == std::string::npos || slash == 0) return "/";
    return folder.substr(0, slash);
}

void appendSubFolders(const std::string& folder, std::vector<std::string>& out) {
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return;
    std::size_t n = 0;
    while (const dirent* e = ::readdir(dir)) {
        if (e->d_name[0] == '.' || (e->d_type != DT_DIR && e->d_type != DT_UNKNOWN)) continue;
        out.push_back(folder == "/" ? "/" + std::string(e->d_name) : folder + "/" + e->d_name);
        if (++n == kSubFoldersPerPlace) break;
    }
    ::closedir(dir);
}

}  // namespace

Watcher::Watcher(Read read, Report report, Options options)
    : m_read(std::move(read)),
      m_report(std::move(report)),
      m_options(options),
      m_keeper(options.recentNs),
      m_wake(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}

void Watcher::simulateOverflow() {
    const uint64_t one = 1;
    (void)!::write(m_wake.get(), &one, sizeof one);
}

std::vector<std::string> Watcher::watchedFolders(const std::vector<std::string>& places) const {
    std::vector<std::string> folders = places;
    for (const std::string& p : places) folders.push_back(parentOf(p));
    for (const std::string& p : places) appendSubFolders(p, folders);
    folders.insert(folders.end(), m_changedLately.begin(), m_changedLately.end());
    std::vector<std::string> unique;
    std::set<std::string> seen;
    for (std::string& f : folders)
        if (!f.empty() && seen.insert(f).second) unique.push_back(std::move(f));
    return unique;
}

bool Watcher::update() {
    const Clock::time_point start = Clock::now();
    std::string error;
    std::size_t added = 0;
    try {
        const WatchPass pass = m_read();
        const KeepResult result = m_keeper.update(pass.request, pass.configuration);
        if (!result.build.warning.empty()) m_report(result.build.warning);
        if (result.wrote && m_options.tellUpdates)
            m_report(std::to_string(result.folders) + " folders in " + pass.request.indexPath +
                     (result.walked ? " (all walked)"
                                    : " (" + std::to_string(result.changed) + " changed)"));
        for (const std::string& f : result.changedFolders) {
            m_changedLately.erase(std::remove(m_changedLately.begin(), m_changedLately.end(), f),
                                  m_changedLately.end());
            m_changedLately.push_front(f);
        }
        while (m_changedLately.size() > kChangedLately) m_changedLately.pop_back();
        const std::size_t bound = FolderWatches::bound(m_options.watchLimit);
        bool roomLeft = true;
        added = m_watches.watch(watchedFolders(pass.places), bound, roomLeft);
        if (!roomLeft)
            error = "the system's inotify watch limit is reached; changes are found by the sweep";
    } catch (const std::bad_alloc&) {
        error = "the index was not updated (" + ioErrorText(ENOMEM) + "); the previous one stays";
    } catch (const std::exception& e) {
        error = std::string("the index was not updated (") + e.what() + "); the previous one stays";
    }
    // A failure is said once, not at every sweep that meets it again.
    if (!error.empty() && error != m_lastError) m_report(error);
    m_lastError = error;
    m_lastDuration = Clock::now() - start;
    ++m_updates;
    return added > 0;
}

void Watcher::run(int stopFd) {
    if (m_options.lowestPriority) takeLowestPriority();
    // Large blocks (the trees, the walk's pieces) are mapped on their own and go back to the
    // system when freed: with the threshold that the C library raises by itself they would stay
    // in the walking threads' pools, a third more memory held for as long as the watcher runs.
    ::mallopt(M_MMAP_THRESHOLD, kMapFromBytes);
    // The mounts: a drive unmounted or mounted again is found by a sweep.
    const UniqueFd mounts(::open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC));
    const auto readMounts = [&mounts]() {
        ::lseek(mounts.get(), 0, SEEK_SET);
        char buffer[4096];
        while (::read(mounts.get(), buffer, sizeof buffer) > 0) {
        }
    };
    readMounts();
    Clock::time_point nextSweep = Clock::now();
    Clock::time_point changeSweep = Clock::time_point::max();
    Clock::time_point lastEnd = Clock::now() - std::chrono::hours(1);
    for (;;) {
        const Clock::time_point now = Clock::now();
        if (now >= nextSweep || now >= changeSweep) {
            const bool newWatches = update();
            lastEnd = Clock::now();
            nextSweep = lastEnd + m_options.interval;
            // A folder watched only now may have changed since it was listed: one more look.
            changeSweep = newWatches ? lastEnd + kSettle : Clock::time_point::max();
            continue;
        }
        const Clock::time_point due = std::min(nextSweep, changeSweep);
        const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(due - now).count();
        struct pollfd fds[4] = {{stopFd, POLLIN, 0},
                                {m_watches.fd(), POLLIN, 0},
                                {mounts.get(), POLLPRI, 0},
                                {m_wake.get(), POLLIN, 0}};
        const int n = ::poll(fds, 4, static_cast<int>(std::min<long long>(wait + 1, 1 << 30)));
        if (n < 0 && errno != EINTR) throw IndexError::fromErrno(errno);
        if (n <= 0) continue;
        if (fds[0].revents) return;
        bool changed = false;
        if (fds[1].revents & POLLIN) changed = m_watches.readEvents();
        if (fds[2].revents & (POLLPRI | POLLERR)) {
            changed = true;
            readMounts();
        }
        if (fds[3].revents & POLLIN) {
            uint64_t count = 0;
            (void)!::read(m_wake.get(), &count, sizeof count);
            changed = true;
        }
        if (changed && changeSweep == Clock::time_point::max()) {
            const auto gap = std::max<Clock::duration>(kLeastGap, 2 * m_lastDuration);
            changeSweep = std::max(Clock::now() + kSettle, lastEnd + gap);
        }
    }
}

}  // namespace kavro
