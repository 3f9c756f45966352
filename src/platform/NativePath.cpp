#include "platform/DriveTable.h"

namespace kavro {

namespace {

bool hasDrivePrefix(const QString& path) {
    if (path.size() < 2 || path[1] != QLatin1Char(':')) return false;
    const char16_t u = path[0].toUpper().unicode();
    return u >= u'A' && u <= u'Z';
}

}  // namespace

std::optional<QString> NativePath(const QString& path, const DriveTable& drives) {
    if (!hasDrivePrefix(path)) return path;  // native already (or not a path we can place)
    const std::optional<QString> folder = drives.folderFor(path[0]);
    if (!folder) return std::nullopt;

    QString rest = path.mid(2);
    rest.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (rest.isEmpty() || rest == QLatin1String("/")) return *folder;
    // "C:Data" has no separator after the colon; it means the same folder as "C:\Data".
    if (!rest.startsWith(QLatin1Char('/'))) rest.prepend(QLatin1Char('/'));
    if (folder->endsWith(QLatin1Char('/'))) return folder->chopped(1) + rest;
    return *folder + rest;
}

QString toDrivePath(const QString& nativePath, const DriveTable& drives) {
    if (!nativePath.startsWith(QLatin1Char('/'))) return nativePath;
    QChar best;
    qsizetype bestLength = -1;
    for (const DriveEntry& entry : drives.entries()) {
        QString folder = entry.folder;
        if (!folder.startsWith(QLatin1Char('/'))) continue;
        if (folder.endsWith(QLatin1Char('/'))) folder.chop(1);  // "/" becomes "", the root
        // A folder boundary, not a string prefix: /home/meX does not lie under /home/me.
        const bool under = nativePath == folder ||
                           (nativePath.startsWith(folder) && nativePath[folder.size()] == QLatin1Char('/'));
        if (under && folder.size() > bestLength) {
            best = entry.letter;
            bestLength = folder.size();
        }
    }
    if (best.isNull()) return nativePath;
    QString rest = nativePath.mid(bestLength);
    rest.replace(QLatin1Char('/'), QLatin1Char('\\'));
    if (rest.isEmpty()) rest = QStringLiteral("\\");
    return QString(best) + QLatin1Char(':') + rest;
}

}  // namespace kavro
