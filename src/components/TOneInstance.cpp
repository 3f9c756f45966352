#include "components/TOneInstance.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QSocketNotifier>
#include <cerrno>
#include <utility>

#include "platform/DataFolder.h"

namespace kavro {

namespace {

const char kMarkerName[] = "OneInstance Map";
const char kFifoName[] = "OneInstance Map.fifo";
// The one request a later start may send: a line of 'A' and the token it carries, if any. Any
// other line on the FIFO is read and dropped.
constexpr char kActivateRequest = 'A';

bool ownedByUs(const struct stat& st) { return st.st_uid == ::geteuid(); }

// The folder as a descriptor, or none when it must not hold the marker: another user's folder, or
// one that others can write (they could then hold or replace the marker).
UniqueFd openPrivateFolder(const QString& folder) {
    const QByteArray path = QFile::encodeName(folder);
    makePrivateFolder(QFileInfo(folder).absoluteFilePath());  // a first start: 0700, parents too
    UniqueFd fd(::open(path.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd.valid()) return fd;
    struct stat st {};
    if (::fstat(fd.get(), &st) == 0 && S_ISDIR(st.st_mode) && ownedByUs(st) &&
        (st.st_mode & (S_IWGRP | S_IWOTH)) == 0)
        return fd;
    qWarning("Kavro: %s is not a private folder of this user; a second copy is not prevented",
             path.constData());
    return UniqueFd();
}

// Opens name in the folder without following a symbolic link; none unless it is of the given
// type and ours.
UniqueFd openOwn(int dirFd, const char* name, int flags, mode_t type) {
    UniqueFd fd(::openat(dirFd, name, flags | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY, 0600));
    if (!fd.valid()) return fd;
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0 || (st.st_mode & S_IFMT) != type || !ownedByUs(st))
        return UniqueFd();
    return fd;
}

// An exclusive lock that does not wait; errno tells a lock held elsewhere (EWOULDBLOCK).
bool lockOnce(int fd) {
    int rc;
    do {
        rc = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    return rc == 0;
}

}  // namespace

TOneInstance::TOneInstance(const QString& folder, QObject* owner)
    : QObject(owner), m_folder(folder) {}

// The descriptors close as the members end: the request channel, the marker, then the folder.
TOneInstance::~TOneInstance() = default;

bool TOneInstance::CheckSingleInstance() {
    if (m_locked) return true;
    if (!m_dirFd.valid() && !m_folder.isEmpty()) m_dirFd = openPrivateFolder(m_folder);
    if (!m_dirFd.valid()) return true;

    // The lock is on the folder itself, through the descriptor held for the life of the copy:
    // what happens to the files in it (the marker deleted, renamed, or a folder or FIFO in its
    // place) cannot free it. The descriptor is O_CLOEXEC, so launched programs (file managers,
    // terminals) do not inherit the lock and keep it after this copy has ended.
    if (!lockOnce(m_dirFd.get())) return errno != EWOULDBLOCK;
    // The marker file is kept and locked as well, for a copy of an earlier version that knows
    // only the file: while one runs, it holds the file's lock and this copy is the second.
    // O_NONBLOCK: a FIFO under the marker's name must not hang the start.
    UniqueFd fd = openOwn(m_dirFd.get(), kMarkerName, O_RDONLY | O_CREAT | O_NONBLOCK, S_IFREG);
    if (fd.valid() && !lockOnce(fd.get()) && errno == EWOULDBLOCK) {
        fd.reset();
        ::flock(m_dirFd.get(), LOCK_UN);
        return false;
    }
    m_fd = std::move(fd);
    m_locked = true;
    openRequestChannel();
    return true;
}

void TOneInstance::openRequestChannel() {
    // Made afresh by the holder of the marker, so it is a FIFO of ours with mode 0600 whatever
    // an earlier copy left. Held open for reading and writing: the FIFO then never reports an
    // end when a requesting copy closes it, and a request made while this copy is still starting
    // waits in it.
    ::unlinkat(m_dirFd.get(), kFifoName, 0);
    if (::mkfifoat(m_dirFd.get(), kFifoName, 0600) != 0) return;
    m_fifoFd = openOwn(m_dirFd.get(), kFifoName, O_RDWR | O_NONBLOCK, S_IFIFO);
}

bool TOneInstance::isToken(const QByteArray& text) {
    if (text.isEmpty() || text.size() > kMaxTokenLength) return false;
    for (const char c : text)
        if (c <= ' ' || c > '~') return false;
    return true;
}

bool TOneInstance::requestActivation(const QByteArray& token) const {
    if (!m_dirFd.valid() || m_locked) return false;
    // Without a reader (the holder has not opened it yet, or an old FIFO is left) the open fails
    // with ENXIO instead of blocking.
    UniqueFd fd = openOwn(m_dirFd.get(), kFifoName, O_WRONLY | O_NONBLOCK, S_IFIFO);
    if (!fd.valid()) return false;
    // The holder may end between the open and the write; that must not kill this copy with
    // SIGPIPE, which would end it with a signal instead of quietly.
    struct sigaction ignore {
    }, previous{};
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGPIPE, &ignore, &previous);
    // One write of less than PIPE_BUF bytes: requests of several starts never interleave.
    const QByteArray request = kActivateRequest + (isToken(token) ? token : QByteArray()) + '\n';
    ssize_t written;
    do {
        written = ::write(fd.get(), request.constData(), size_t(request.size()));
    } while (written < 0 && errno == EINTR);
    fd.reset();
    ::sigaction(SIGPIPE, &previous, nullptr);
    return written == request.size();
}

void TOneInstance::listenForActivation() {
    if (!m_fifoFd.valid() || m_notifier) return;
    m_notifier = new QSocketNotifier(m_fifoFd.get(), QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &TOneInstance::readRequests);
}

void TOneInstance::readRequests() {
    // What is waiting is read (a bounded amount: a copy that keeps writing cannot hold the event
    // loop here); several requests at once raise the window once, with the latest token.
    bool requested = false;
    QByteArray token;
    char buffer[1024];
    for (int round = 0; round < 16; ++round) {
        const ssize_t n = ::read(m_fifoFd.get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        for (ssize_t i = 0; i < n; ++i) {
            if (buffer[i] != '\n') {
                // A line longer than any request is dropped whole, however it goes on.
                if (m_partialRequest.size() > TOneInstance::kMaxTokenLength) {
                    m_partialRequest.clear();
                    m_overlongRequest = true;
                }
                if (!m_overlongRequest) m_partialRequest += buffer[i];
                continue;
            }
            if (!m_overlongRequest && m_partialRequest.startsWith(kActivateRequest)) {
                requested = true;
                token = m_partialRequest.mid(1);
                if (!isToken(token)) token.clear();
            }
            m_partialRequest.clear();
            m_overlongRequest = false;
        }
    }
    if (requested) emit activationRequested(token);
}

}  // namespace kavro
