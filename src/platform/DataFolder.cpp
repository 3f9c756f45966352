#include "platform/DataFolder.h"

#include <QDir>
#include <QStandardPaths>

#include "platform/DriveTable.h"

namespace kavro {

QString windowsDirectory(const DriveTable& drives) {
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (base.isEmpty()) return {};
    const QString folder = QDir::cleanPath(base + QStringLiteral("/Kavro"));
    if (!QDir().mkpath(folder) || !QDir(folder).exists()) return {};
    const QString drivePath = toDrivePath(folder, drives);
    if (drivePath == folder) return folder + QLatin1Char('/');
    return drivePath.endsWith(QLatin1Char('\\')) ? drivePath : drivePath + QLatin1Char('\\');
}

}  // namespace kavro
