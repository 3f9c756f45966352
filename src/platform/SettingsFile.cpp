#include "platform/SettingsFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <cerrno>
#include <cstring>

#include "posix/UniqueFd.h"

namespace kavro {

QString settingsFileProblem(const QString& path) {
    if (path.isEmpty()) return QString();
    const QByteArray native = QFile::encodeName(path);
    const auto cannotRead = [&path](int error) {
        return QStringLiteral("cannot read %1: %2")
            .arg(path, QString::fromLocal8Bit(std::strerror(error)));
    };
    const auto notAFile = [&path](mode_t mode) {
        return QStringLiteral("cannot read %1: %2")
            .arg(path, S_ISDIR(mode) ? QStringLiteral("it is a folder")
                                     : QStringLiteral("it is not a regular file"));
    };
    // O_NONBLOCK: opening a FIFO then returns at once instead of waiting for a writer; the type
    // is checked on what was opened, so nothing can be swapped in between.
    const int fd = ::open(native.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        const int error = errno;
        if (error == ENOENT) return QString();  // a first start; the store writes it
        struct stat st {};
        if (::stat(native.constData(), &st) == 0 && !S_ISREG(st.st_mode))
            return notAFile(st.st_mode);
        return cannotRead(error);
    }
    const UniqueFd file(fd);
    struct stat st {};
    const bool statted = ::fstat(fd, &st) == 0;
    const int error = errno;
    if (!statted) return cannotRead(error);
    if (!S_ISREG(st.st_mode)) return notAFile(st.st_mode);
    return QString();
}

}  // namespace kavro
