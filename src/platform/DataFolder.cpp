#include "platform/DataFolder.h"

#include <sys/stat.h>

#include <QDir>
#include <cerrno>

#include "platform/DriveTable.h"
#include "platform/PathCodec.h"

namespace kavro {

namespace {

QString absoluteVariable(const char* name) {
    const QString value = qEnvironmentVariable(name);
    // An unset variable reads as an empty string, fails the same test and so counts as a relative
    // one.
    return value.startsWith(QLatin1Char('/')) ? QDir::cleanPath(value) : QString();
}

}  // namespace

QString baseFolder(BaseFolder which) {
    const QString xdg =
        absoluteVariable(which == BaseFolder::Config ? "XDG_CONFIG_HOME" : "XDG_DATA_HOME");
    if (!xdg.isEmpty()) return xdg;
    const QString home = absoluteVariable("HOME");
    if (home.isEmpty()) return {};
    return QDir::cleanPath(home + (which == BaseFolder::Config ? QStringLiteral("/.config")
                                                               : QStringLiteral("/.local/share")));
}

QString kavroFolder(BaseFolder which) {
    const QString base = baseFolder(which);
    return base.isEmpty() ? QString() : QDir::cleanPath(base + QStringLiteral("/Kavro"));
}

bool makePrivateFolder(const QString& folder) {
    const QByteArray path = toNativeBytes(QDir::cleanPath(folder));
    if (path.isEmpty() || path[0] != '/') return false;
    struct stat st {};
    if (::stat(path.constData(), &st) == 0) return S_ISDIR(st.st_mode);
    // Each missing level from the top, so every folder made here gets 0700.
    for (qsizetype slash = path.indexOf('/', 1);; slash = path.indexOf('/', slash + 1)) {
        // For /a/b the levels are /a, then /a/b: the search starts at 1 to skip the root slash,
        // and -1 marks the last level.
        const QByteArray level = slash < 0 ? path : path.left(slash);
        if (::mkdir(level.constData(), 0700) != 0 && errno != EEXIST) return false;
        if (slash < 0) break;
    }
    // mkdir gives EEXIST for a plain file too, so only this check tells that a folder stands
    // there.
    return ::stat(path.constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

QString windowsDirectory(const DriveTable& drives, bool create) {
    const QString folder = kavroFolder(BaseFolder::Data);
    if (folder.isEmpty()) return {};
    if (create && !makePrivateFolder(folder)) return {};
    const QString drivePath = toDrivePath(folder, drives);
    // An unchanged path is taken as having no drive form and keeps the native separator.
    if (drivePath == folder) return folder + QLatin1Char('/');
    return drivePath.endsWith(QLatin1Char('\\')) ? drivePath : drivePath + QLatin1Char('\\');
}

QString defaultDataPath(const QString& windowsDirectory) {
    if (windowsDirectory.isEmpty()) return QStringLiteral("c:\\");
    if (windowsDirectory.endsWith(QLatin1Char('\\')) || windowsDirectory.endsWith(QLatin1Char('/')))
        return windowsDirectory;
    return windowsDirectory + QLatin1Char('\\');
}

QString defaultDataPath(const DriveTable& drives, bool create) {
    return defaultDataPath(windowsDirectory(drives, create));
}

}  // namespace kavro
