/*
 * Closes descriptors in two ways: reset drops the outcome, close reports it.
 */
#include "posix/UniqueFd.h"

#include <unistd.h>

#include <cerrno>

namespace kavro {

void UniqueFd::reset(int fd) noexcept {
    const int old = m_fd;
    m_fd = fd;
    // Being given the descriptor already held must not close it.
    if (old >= 0 && old != fd) {
        const int saved = errno;
        ::close(old);
        errno = saved;
    }
}

int UniqueFd::close() noexcept {
    const int fd = release();
    return fd >= 0 ? ::close(fd) : 0;
}

}  // namespace kavro
