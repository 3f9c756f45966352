#include "IndexFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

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
    if (::fstat(fd, &st) != 0) {
        const int err = errno;
        ::close(fd);
        throw IndexError::cannotOpen(nativePath, err);
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        throw notRegular(nativePath);
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

IndexFile::~IndexFile() {
    if (m_fd >= 0) ::close(m_fd);
}

void IndexFile::create(const std::string& nativePath) {
    if (m_fd >= 0) close();
    // Truncated only once it is known to be a regular file.
    const int fd = openIndexFile(nativePath, O_RDWR | O_CREAT, true);
    if (::ftruncate(fd, 0) != 0) {
        const int err = errno;
        ::close(fd);
        throw IndexError::fromErrno(err);
    }
    m_fd = fd;
    m_pos = 0;
}

void IndexFile::close() {
    if (m_fd < 0) return;
    const int fd = m_fd;
    m_fd = -1;
    if (::close(fd) != 0 && errno != EINTR) throw IndexError::fromErrno(errno);
}

void IndexFile::seek(int64_t position) {
    if (m_fd < 0) throw IndexError::fromErrno(EBADF);
    if (::lseek(m_fd, position, SEEK_SET) < 0) throw IndexError::fromErrno(errno);
    m_pos = position;
}

int32_t IndexFile::WriteFolderRec(std::string_view name, int32_t parent) {
    if (m_fd < 0) throw IndexError::fromErrno(EBADF);
    checkIndexSize(m_pos, recordBytes(name), kMaxIndexBytes);
    std::string rec;
    appendRecord(rec, name, parent);
    std::size_t done = 0;
    while (done < rec.size()) {
        const ssize_t n = ::write(m_fd, rec.data() + done, rec.size() - done);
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
