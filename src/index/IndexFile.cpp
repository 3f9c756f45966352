/*
 * Opens index files and writes folder records to them one by one. openIndexFile hands back a bare
 * descriptor that the caller must own. create() takes it, empties the file and starts m_pos at 0;
 * WriteFolderRec then writes at the descriptor's own offset while m_pos follows it, and seek()
 * moves both. A failed close is reported only by close(), so it has to be called before the object
 * goes away.
 */
#include "IndexFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "IndexError.h"

namespace kavro {

namespace {

IndexError notRegular(const std::string& nativePath) {
    return IndexError(EINVAL, nativePath + " is not a regular file");
}

}  // namespace

int openIndexFile(const std::string& nativePath, int flags, bool mustExist) {
    int fd;
    do {
        fd = ::open(nativePath.c_str(), flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0600);
    } while (fd < 0 && errno == EINTR);
    struct stat st {};
    if (fd < 0) {
        const int err = errno;
        if (!mustExist && (err == ENOENT || err == ENOTDIR)) return -1;
        // A socket, or a folder opened for writing, fails to open at all (ENXIO, EISDIR).
        if (::stat(nativePath.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
            throw notRegular(nativePath);
        throw IndexError::cannotOpen(nativePath, err);
    }
    // From here on a throw closes the descriptor; release() gives it up only on success.
    UniqueFd owner(fd);
    if (::fstat(fd, &st) != 0) throw IndexError::cannotOpen(nativePath, errno);
    if (!S_ISREG(st.st_mode)) throw notRegular(nativePath);
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return owner.release();
}

IndexFile::~IndexFile() = default;

void IndexFile::create(const std::string& nativePath) {
    if (m_fd.valid()) close();
    // Truncated only once it is known to be a regular file.
    UniqueFd fd(openIndexFile(nativePath, O_RDWR | O_CREAT, true));
    if (::ftruncate(fd.get(), 0) != 0) throw IndexError::fromErrno(errno);
    m_fd = std::move(fd);
    m_pos = 0;
}

void IndexFile::close() {
    if (!m_fd.valid()) return;
    // On Linux an interrupted close has still given up the descriptor, so EINTR counts as closed.
    if (m_fd.close() != 0 && errno != EINTR) throw IndexError::fromErrno(errno);
}

void IndexFile::seek(int64_t position) {
    if (!m_fd.valid()) throw IndexError::fromErrno(EBADF);
    if (::lseek(m_fd.get(), position, SEEK_SET) < 0) throw IndexError::fromErrno(errno);
    m_pos = position;
}

int32_t IndexFile::WriteFolderRec(std::string_view name, int32_t parent) {
    if (!m_fd.valid()) throw IndexError::fromErrno(EBADF);
    checkIndexSize(m_pos, recordBytes(name), kMaxIndexBytes);
    std::string rec;
    appendRecord(rec, name, parent);
    std::size_t done = 0;
    // write may take only part of the record, say 12 of 20 bytes; done then makes the next call
    // send the remaining 8.
    while (done < rec.size()) {
        const ssize_t n = ::write(m_fd.get(), rec.data() + done, rec.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            throw IndexError::fromErrno(errno);
        }
        done += static_cast<std::size_t>(n);
    }
    const int32_t at = static_cast<int32_t>(m_pos);
    m_pos += static_cast<int64_t>(rec.size());
    return at;
}

}  // namespace kavro
