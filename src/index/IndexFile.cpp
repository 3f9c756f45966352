#include "IndexFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <deque>

#include "FolderPath.h"
#include "IndexError.h"
#include "RecordCursor.h"

namespace kavro {

namespace {

// Reads up to size bytes at the current file offset, retrying interrupted and partial reads;
// returns the count read (short only at the end of the file).
std::size_t readFully(int fd, unsigned char* buf, std::size_t size) {
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::read(fd, buf + done, size - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            throw IndexError::fromErrno(errno);
        }
        if (n == 0) break;
        done += static_cast<std::size_t>(n);
    }
    return done;
}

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

void IndexFile::open(const std::string& nativePath, Mode mode) {
    if (m_fd >= 0) close();
    // Truncated only once it is known to be a regular file.
    const int fd =
        openIndexFile(nativePath, mode == Mode::Create ? O_RDWR | O_CREAT : O_RDONLY, true);
    if (mode == Mode::Create && ::ftruncate(fd, 0) != 0) {
        const int err = errno;
        ::close(fd);
        throw IndexError::fromErrno(err);
    }
    m_fd = fd;
    m_pos = 0;
}

bool IndexFile::tryOpenExisting(const std::string& nativePath) {
    if (m_fd >= 0) close();
    const int fd = openIndexFile(nativePath, O_RDONLY, false);
    if (fd < 0) return false;
    m_fd = fd;
    m_pos = 0;
    return true;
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

FolderRec IndexFile::ReadFolderRec() {
    if (m_fd < 0) throw IndexError::fromErrno(EBADF);
    FolderRec rec;
    rec.Position = m_pos;
    unsigned char buf[kRecordHeaderBytes + kMaxNameBytes];
    const std::size_t got = readFully(m_fd, buf, kRecordHeadBytes);
    m_pos += static_cast<int64_t>(got);
    if (got < kRecordHeadBytes) return rec;  // end mark
    const std::size_t have = readFully(m_fd, buf + got, std::size_t{buf[kRecordHeadBytes - 1]} + 1);
    m_pos += static_cast<int64_t>(have);
    RecordCursor cursor(buf, got + have);
    cursor.readAt(0);
    rec.Parent = cursor.parent();
    rec.Name.assign(cursor.name());
    return rec;
}

std::string IndexFile::FolderPath(const FolderRec& rec) {
    if (m_fd < 0) throw IndexError::fromErrno(EBADF);
    std::deque<std::string> names;  // the ancestors read, kept in place until the path is joined
    return rebuildFolderPath(rec.Position, rec.Parent, rec.Name,
                             [&](int64_t at, int32_t& parent, std::string_view& name) {
                                 seek(at);
                                 FolderRec up = ReadFolderRec();
                                 parent = up.Parent;
                                 names.push_back(std::move(up.Name));
                                 name = names.back();
                                 return true;  // the end mark reads as the end itself
                             });
}

}  // namespace kavro
