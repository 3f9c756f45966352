/*
 * Writes a byte range to a descriptor in full, resuming after short writes and interrupted calls,
 * then flushes it to disk; failures surface as IndexError.
 */
#include <unistd.h>

#include <cerrno>

#include "IndexError.h"
#include "OutputSink.h"

namespace kavro {

void FdOutput::write(const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(m_fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            throw IndexError::fromErrno(errno);
        }
        if (n == 0) throw IndexError::fromErrno(ENOSPC);
        data += n;
        size -= static_cast<std::size_t>(n);
    }
}

void FdOutput::finish() {
    // EINVAL means the descriptor's target does not support syncing, as with a pipe, so it passes.
    if (::fsync(m_fd) != 0 && errno != EINVAL) throw IndexError::fromErrno(errno);
}

}  // namespace kavro
