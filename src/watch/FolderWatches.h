#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <vector>

#include "posix/UniqueFd.h"

namespace kavro {

// inotify watches on a bounded set of folders, for changes in the places where they happen. It
// only says that a folder changed somewhere among them (or that it cannot say: a full queue, a
// watch limit reached, a watched folder unmounted); what changed is for a sweep to find.
class FolderWatches final {
  public:
    // The most watches this process takes: at most 8192 and at most a tenth of what the user's
    // other programs leave free of max_user_watches; limit (when not 0) lowers it further.
    static std::size_t bound(std::size_t limit = 0);

    FolderWatches();
    FolderWatches(const FolderWatches&) = delete;
    FolderWatches& operator=(const FolderWatches&) = delete;

    // The descriptor to wait on (readable when events are queued); -1 when inotify is refused.
    int fd() const { return m_fd.get(); }

    // Watches these native folders, the first ones first, up to bound watches, and drops the
    // other watches it holds. roomLeft is set false when the system refused a watch for want of
    // room (the user's watch limit): then what is watched is fewer than asked. Returns how many
    // folders were not watched before (a change there before this call went unreported).
    std::size_t watch(const std::vector<std::string>& folders, std::size_t bound, bool& roomLeft);

    // Reads the queued events. Returns true when one of them means that folders changed or may
    // have changed: a folder made, removed, moved or given other permissions, a watched folder
    // gone or unmounted, a queue that overflowed.
    bool readEvents();

    // The watches held now, and the most held at any time.
    std::size_t count() const { return m_paths.size(); }
    std::size_t peak() const { return m_peak; }

  private:
    UniqueFd m_fd;
    std::map<int, std::string> m_paths;  // watch descriptor -> folder
    std::size_t m_peak = 0;
};

}  // namespace kavro
