#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "FolderWatches.h"
#include "IndexKeeper.h"
#include "index/IndexBuilder.h"

namespace kavro {

// What one update works from, read anew before each: the build request, the configuration it
// comes from (see IndexKeeper::update), the native folders where the user works (recent and
// pinned folders), and whatever the request refers to (its drive table, its exclusions).
struct WatchPass {
    BuildRequest request;
    std::string configuration;
    std::vector<std::string> places;
    std::shared_ptr<void> keep;
};

// Keeps an index current until told to stop: a sweep at the start and then once per interval,
// and a sweep soon after inotify reports a folder change in the watched places (the places,
// their parents and sub-folders, the folders that changed lately), after a lost event, a watch
// limit reached or a change of the mounts. Everything runs in the calling thread, at the lowest
// priority; nothing spins while nothing happens.
class Watcher final {
  public:
    struct Options {
        std::chrono::milliseconds interval{std::chrono::minutes(5)};
        std::size_t watchLimit = 0;  // lowers FolderWatches::bound; 0: none
        int64_t recentNs = FolderTree::kRecentNs;
        bool lowestPriority = true;  // tests that time the watcher keep their own
        // A line for every index written (kavro-cli watch, in the foreground); without it only
        // warnings and failures are told (the window, whose lines end in the desktop's log).
        bool tellUpdates = true;
    };
    // read throws what keeps the update from running (a settings file that cannot be read);
    // report gets every line the user is to see.
    using Read = std::function<WatchPass()>;
    using Report = std::function<void(const std::string&)>;

    Watcher(Read read, Report report, Options options);

    // Runs until stopFd becomes readable (a signalfd, an eventfd); returns then.
    void run(int stopFd);

    // For tests and the bench: updates done, and the watches.
    uint64_t updates() const { return m_updates.load(); }
    const FolderWatches& watches() const { return m_watches; }
    // Test seam, from any thread: acts as the kernel's report that events were lost.
    void simulateOverflow();

  private:
    // Returns whether folders are watched now that were not before.
    bool update();
    std::vector<std::string> watchedFolders(const std::vector<std::string>& places) const;

    Read m_read;
    Report m_report;
    Options m_options;
    IndexKeeper m_keeper;
    FolderWatches m_watches;
    UniqueFd m_wake;                          // an eventfd: simulateOverflow
    std::deque<std::string> m_changedLately;  // most recent first
    std::string m_lastError;
    std::chrono::steady_clock::duration m_lastDuration{};
    std::atomic<uint64_t> m_updates{0};
};

}  // namespace kavro
