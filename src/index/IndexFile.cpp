#include "IndexFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "IndexError.h"
#include "RecordFormat.h"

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
        if (!mustExist) return -1;
        // A socket, or a folder opened for writing, fails to open at all (ENXIO, EISDIR).
        if (::stat(nativePath.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
            throw notRegular(nativePath);
        throw IndexError::fromErrno(err);
    }
    if (::fstat(fd, &st) != 0) {
        const int err = errno;
        ::close(fd);
        throw IndexError::fromErrno(err);
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        throw notRegular(nativePath);
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

void appendRecord(std::string& out, std::string_view name, int32_t parent) {
    const std::size_t n = name.size() < kMaxNameBytes ? name.size() : kMaxNameBytes;
    const uint32_t p = static_cast<uint32_t>(parent);
    const char head[6] = {static_cast<char>(p & 0xFF),
                          static_cast<char>((p >> 8) & 0xFF),
                          static_cast<char>((p >> 16) & 0xFF),
                          static_cast<char>((p >> 24) & 0xFF),
                          static_cast<char>(n),
                          static_cast<char>(n)};
    out.append(head, sizeof head);
    out.append(name.data(), n);
}

IndexFile::~IndexFile() {
    if (m_fd >= 0) ::close(m_fd);
}

void IndexFile::open(const std::string& nativePath, Mode mode) {
    if (m_fd >= 0) close();
    // Truncated only once it is known to be a regular file.
    const int fd = openIndexFile(nativePath, O_RDWR | (mode == Mode::Create ? O_CREAT : 0), true);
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
    const int fd = openIndexFile(nativePath, O_RDWR, false);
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
    std::string rec;
    appendRecord(rec, name, parent);
    checkIndexSize(m_pos, rec.size(), kMaxIndexBytes);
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
    unsigned char head[kRecordHeadBytes];
    const std::size_t got = readFully(m_fd, head, sizeof head);
    m_pos += static_cast<int64_t>(got);
    if (got < sizeof head) return rec;  // end mark
    unsigned char body[1 + kMaxNameBytes];
    const std::size_t bodySize = std::size_t{head[4]} + 1;
    const std::size_t have = readFully(m_fd, body, bodySize);
    m_pos += static_cast<int64_t>(have);
    rec.Parent = decodeParent(head);
    if (have > 0) {
        // The name's length comes from the prefix byte, kept within the bytes actually read.
        std::size_t len = body[0];
        if (len > have - 1) len = have - 1;
        rec.Name.assign(reinterpret_cast<const char*>(body + 1), len);
    }
    return rec;
}

std::string IndexFile::FolderPath(const FolderRec& rec) {
    if (m_fd < 0) throw IndexError::fromErrno(EBADF);
    struct stat st {};
    if (::fstat(m_fd, &st) != 0) throw IndexError::fromErrno(errno);
    std::string s = rec.Name;
    // Every step must go strictly backwards in the file: the first to a position inside it, each
    // further one below the record just read. That bounds the walk and rules out cycles.
    int64_t limit = st.st_size;
    int32_t parent = rec.Parent;
    while (parent >= 0 && parent < limit) {
        seek(parent);
        const FolderRec up = ReadFolderRec();
        limit = parent;
        if (up.Parent == -1) {
            s.insert(0, up.Name);
            break;
        }
        s.insert(0, 1, '\\');
        s.insert(0, up.Name);
        parent = up.Parent;
    }
    return s;
}

}  // namespace kavro
