#pragma once

#include <optional>
#include <string>

#include "posix/UniqueFd.h"

namespace kavro {

// One watcher per index: a lock on the file beside the index (its path + ".watch"), held for as
// long as the watcher runs and released by the kernel however it ends. The file holds the
// holder's process id, for the message that refuses a second watcher.
class WatchLock final {
  public:
    static std::string fileOf(const std::string& indexPath) { return indexPath + ".watch"; }

    // The lock, or none when another watcher holds it (refusal then says so) or the file cannot
    // be made (refusal names the file and the reason).
    static std::optional<WatchLock> take(const std::string& indexPath, std::string& refusal);

  private:
    explicit WatchLock(UniqueFd fd) : m_fd(std::move(fd)) {}
    UniqueFd m_fd;
};

// Puts the calling thread, and the threads it starts afterwards, at the lowest CPU and I/O
// priority: nice 19, the idle scheduling class, the idle I/O class. What the system refuses is
// left as it is.
void takeLowestPriority();

}  // namespace kavro
