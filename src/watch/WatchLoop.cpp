#include "WatchLoop.h"

#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>

#include "index/IndexError.h"
#include "posix/UniqueFd.h"

namespace kavro {

int runWatchLoop(const std::function<void()>& update, std::chrono::milliseconds interval) {
    sigset_t stop;
    sigemptyset(&stop);
    for (const int s : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&stop, s);
    if (::pthread_sigmask(SIG_BLOCK, &stop, nullptr) != 0) throw IndexError::fromErrno(errno);
    const UniqueFd signals(::signalfd(-1, &stop, SFD_CLOEXEC));
    if (!signals.valid()) throw IndexError::fromErrno(errno);
    using Clock = std::chrono::steady_clock;
    for (;;) {
        update();
        const Clock::time_point due = Clock::now() + interval;
        for (;;) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(due - Clock::now());
            if (left.count() <= 0) break;
            struct pollfd p {
                signals.get(), POLLIN, 0
            };
            const int n =
                ::poll(&p, 1, static_cast<int>(std::min<long long>(left.count(), 1 << 30)));
            if (n < 0 && errno != EINTR) throw IndexError::fromErrno(errno);
            if (n > 0) {
                signalfd_siginfo info{};
                if (::read(signals.get(), &info, sizeof info) == sizeof info)
                    return static_cast<int>(info.ssi_signo);
            }
        }
    }
}

}  // namespace kavro
