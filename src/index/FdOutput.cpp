/*
 * Sends bytes to a descriptor in multiples of kPiece, gathering smaller amounts in m_pending;
 * finish has to come last, as only it writes out a partial piece.
 */
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "IndexError.h"
#include "OutputSink.h"

namespace kavro {

void FdOutput::write(const char* data, std::size_t size) {
    while (size > 0) {
        // Only with nothing pending, or these bytes would overtake earlier ones. Were kPiece 4, a
        // size of 10 would send 8 and leave 2 to gather.
        if (m_pending.empty() && size >= kPiece) {
            const std::size_t whole = size - size % kPiece;
            writeOut(data, whole);
            data += whole;
            size -= whole;
            continue;
        }
        if (m_pending.capacity() < kPiece) m_pending.reserve(kPiece);
        const std::size_t take = std::min(size, kPiece - m_pending.size());
        m_pending.append(data, take);
        data += take;
        size -= take;
        if (m_pending.size() == kPiece) {
            writeOut(m_pending.data(), m_pending.size());
            m_pending.clear();
        }
    }
}

void FdOutput::writeOut(const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(m_fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            throw IndexError::fromErrno(errno);
        }
        // No progress without an error would loop forever, so it counts as a full disk.
        if (n == 0) throw IndexError::fromErrno(ENOSPC);
        data += n;
        size -= static_cast<std::size_t>(n);
    }
}

void FdOutput::finish() {
    if (!m_pending.empty()) {
        writeOut(m_pending.data(), m_pending.size());
        m_pending.clear();
    }
    // fsync gives EINVAL for descriptors that cannot be synced, such as pipes.
    if (::fsync(m_fd) != 0 && errno != EINVAL) throw IndexError::fromErrno(errno);
}

}  // namespace kavro
