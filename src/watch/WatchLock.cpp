/*
 * Claims an index for one watcher and lowers the calling thread's priority. The claim is a
 * non-blocking flock on an open descriptor, which the returned object then owns, so it lasts until
 * that descriptor closes. The process id in the file only feeds the refusal message; the lock
 * alone decides.
 */
#include "WatchLock.h"

#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "index/IndexError.h"

namespace kavro {

std::optional<WatchLock> WatchLock::take(const std::string& indexPath, std::string& refusal) {
    const std::string path = fileOf(indexPath);
    UniqueFd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!fd.valid()) {
        refusal = path + " cannot be opened: " + ioErrorText(errno);
        return std::nullopt;
    }
    int rc;
    do {
        rc = ::flock(fd.get(), LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        char held[32] = {};
        const ssize_t n = ::pread(fd.get(), held, sizeof held - 1, 0);
        // Empty when the holder has locked the file but not yet written its id; the message then
        // omits the process.
        std::string holder = n > 0 ? std::string(held, static_cast<std::size_t>(n)) : "";
        while (!holder.empty() && (holder.back() == '\n' || holder.back() == ' '))
            holder.pop_back();
        refusal = "another watcher keeps " + indexPath + " current" +
                  (holder.empty() ? std::string() : " (process " + holder + ")") +
                  "; one watcher per index";
        return std::nullopt;
    }
    char pid[32];
    const int len = std::snprintf(pid, sizeof pid, "%ld\n", static_cast<long>(::getpid()));
    // Truncating first matters: "678\n" written over "12345\n" would leave "678\n5\n".
    if (::ftruncate(fd.get(), 0) == 0) (void)!::pwrite(fd.get(), pid, static_cast<size_t>(len), 0);
    return WatchLock(std::move(fd));
}

void takeLowestPriority() {
    // On Linux the nice value belongs to a thread, so the thread id is needed, not the process id.
    const pid_t self = static_cast<pid_t>(::syscall(SYS_gettid));
    ::setpriority(PRIO_PROCESS, static_cast<id_t>(self), 19);
    // SCHED_IDLE accepts only static priority 0, which the zeroed struct supplies.
    struct sched_param param {};
    ::pthread_setschedparam(::pthread_self(), SCHED_IDLE, &param);
    // ioprio_set(IOPRIO_WHO_PROCESS, thread, IOPRIO_PRIO_VALUE(IOPRIO_CLASS_IDLE, 0))
    constexpr int kWhoProcess = 1;
    constexpr int kClassIdle = 3;
    // The class sits above the 13 level bits: 3 << 13 = 24576, level 0.
    constexpr int kClassShift = 13;
    ::syscall(SYS_ioprio_set, kWhoProcess, self, kClassIdle << kClassShift);
}

}  // namespace kavro
