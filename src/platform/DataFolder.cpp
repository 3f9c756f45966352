/*
 * Turns the byte-level folder rules of the drives namespace into QString answers and creates
 * folders on disk. The default data path comes from a chain: the data folder is found, created if
 * asked, put in drive form and given a separator. A failure travels along it as an empty string,
 * which the last step turns into "c:\".
 */
#include "platform/DataFolder.h"

#include <sys/stat.h>

#include <QDir>
#include <cerrno>

#include "platform/DriveTable.h"
#include "platform/NativePath.h"
#include "platform/PathCodec.h"

namespace kavro {

QString baseFolder(BaseFolder which) { return fromNativeBytes(drives::baseFolder(which)); }

QString kavroFolder(BaseFolder which) { return fromNativeBytes(drives::kavroFolder(which)); }

bool makePrivateFolder(const QString& folder) {
    const QByteArray path = toNativeBytes(QDir::cleanPath(folder));
    if (path.isEmpty() || path[0] != '/') return false;
    struct stat st {};
    if (::stat(path.constData(), &st) == 0) return S_ISDIR(st.st_mode);
    // Each missing level from the top, so every folder made here gets 0700.
    for (qsizetype slash = path.indexOf('/', 1);; slash = path.indexOf('/', slash + 1)) {
        // For /a/b this makes /a first, then, with no slash left, /a/b itself.
        const QByteArray level = slash < 0 ? path : path.left(slash);
        // EEXIST lets levels that are already there pass; a plain file among them fails the next
        // mkdir or the final stat.
        if (::mkdir(level.constData(), 0700) != 0 && errno != EEXIST) return false;
        if (slash < 0) break;
    }
    return ::stat(path.constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

QString windowsDirectory(const DriveTable& drives, bool create) {
    const QString folder = kavroFolder(BaseFolder::Data);
    if (folder.isEmpty()) return {};
    if (create && !makePrivateFolder(folder)) return {};
    const QString drivePath = toDrivePath(folder, drives);
    // Unchanged text means no mapped drive holds the folder, so it stays native.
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

std::optional<QString> indexFileOf(const QString& dataPath, const DriveTable& table) {
    const std::optional<std::string> file =
        drives::indexFileOf(toNativeString(dataPath), folderOf(table), foldedName);
    if (!file) return std::nullopt;
    return fromNativeBytes(*file);
}

}  // namespace kavro
