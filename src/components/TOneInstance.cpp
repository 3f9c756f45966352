#include "components/TOneInstance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <cerrno>

namespace kavro {

namespace {

const char kMarkerName[] = "OneInstance Map";

QString runtimeFolder(const QString& overridden) {
    if (!overridden.isEmpty()) return overridden;
    const QString xdg = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!xdg.isEmpty()) return xdg;
    return QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
}

}  // namespace

TOneInstance::TOneInstance(QObject* owner) : QObject(owner) {}

TOneInstance::~TOneInstance() {
    if (m_fd >= 0) ::close(m_fd);
}

bool TOneInstance::CheckSingleInstance() {
    if (m_fd >= 0) return true;
    const QString dir = runtimeFolder(m_runtimeDir);
    if (dir.isEmpty()) return true;
    const QByteArray path = QFile::encodeName(QDir(dir).filePath(QLatin1String(kMarkerName)));

    // O_CLOEXEC: launched programs (file managers, terminals) must not inherit the lock and keep
    // it after this copy has ended. O_NONBLOCK: a FIFO under the marker's name must not hang the
    // start. Anything that is not a plain file is not our marker and lets this copy run.
    const int fd =
        ::open(path.constData(),
               O_RDONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY, 0600);
    if (fd < 0) return true;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return true;
    }
    int rc;
    do {
        rc = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    if (rc == 0) {
        m_fd = fd;
        return true;
    }
    const bool held = errno == EWOULDBLOCK;
    ::close(fd);
    return !held;
}

}  // namespace kavro
