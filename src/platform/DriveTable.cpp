#include "platform/DriveTable.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <algorithm>

#include <fcntl.h>
#include <unistd.h>

#include "platform/MountInfo.h"
#include "platform/PathCodec.h"

namespace kavro {

namespace {

const QString kGroup = QStringLiteral("Drives");

bool isDriveLetter(QChar c) {
    const char16_t u = c.toUpper().unicode();
    return u >= u'A' && u <= u'Z';
}

// Folders compare without a trailing separator, so "/home/me/" and "/home/me" are one folder.
QString normalFolder(const QString& folder) {
    if (folder.isEmpty()) return folder;
    return folder.startsWith(QLatin1Char('/')) ? QDir::cleanPath(folder) : folder;
}

QString readMountInfo(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    const QByteArray bytes = file.readAll();  // /proc files report size 0, readAll reads to EOF
    return fromNativeBytes(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())));
}

QString iniValueText(const QVariant& value) {
    // A hand-written value with an unquoted comma reads back as a list.
    if (value.typeId() == QMetaType::QStringList) return value.toStringList().join(QLatin1Char(','));
    return value.toString();
}

}  // namespace

QString DriveTable::defaultIniPath() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/Kavro/drives.ini");
}

DriveTable DriveTable::load() {
    return load(defaultIniPath(), QStringLiteral("/proc/self/mountinfo"));
}

DriveTable DriveTable::load(const QString& iniPath, const QString& mountInfoPath) {
    const QString mountInfo = readMountInfo(mountInfoPath);
    if (!QFileInfo::exists(iniPath)) {
        DriveTable table = fromMountInfo(mountInfo);
        table.save(iniPath);
        return table;
    }

    DriveTable table;
    QSettings ini(iniPath, QSettings::IniFormat);
    ini.beginGroup(kGroup);
    const QStringList keys = ini.childKeys();
    for (const QString& key : keys) {
        // Lines that are not a letter stay in the file untouched; they just map nothing.
        if (key.size() != 1 || !isDriveLetter(key[0])) continue;
        const QChar letter = key[0].toUpper();
        if (table.folderFor(letter)) continue;  // "h" and "H" both present: the first one read
        const QString folder = normalFolder(iniValueText(ini.value(key)));
        if (!folder.isEmpty()) table.set(letter, folder);
    }
    ini.endGroup();

    const DriveTable before = table;
    if (table.mergeMountInfo(mountInfo) && ini.status() == QSettings::NoError) {
        // Write only the new letters, so the user's own lines keep their form. A file that
        // QSettings could not parse is never written back: that would drop what it skipped.
        ini.beginGroup(kGroup);
        for (const DriveEntry& entry : table.m_entries) {
            if (!before.folderFor(entry.letter)) ini.setValue(QString(entry.letter), entry.folder);
        }
        ini.endGroup();
        ini.sync();
    }
    return table;
}

DriveTable DriveTable::fromMountInfo(const QString& mountInfoText) {
    DriveTable table;
    table.mergeMountInfo(mountInfoText);
    return table;
}

bool DriveTable::mergeMountInfo(const QString& mountInfoText) {
    // The root filesystem comes first whatever its type and wherever its line stands, so a fresh
    // table always has C=/.
    QStringList candidates{QStringLiteral("/")};
    for (const MountPoint& mount : parseMountInfo(mountInfoText)) {
        if (!isUserFilesystem(mount.fsType)) continue;
        // A bind mount of a single file (as containers do for /etc/hosts) holds no folders.
        const QFileInfo info(mount.folder);
        if (info.exists() && !info.isDir()) continue;
        candidates.append(normalFolder(mount.folder));
    }

    bool changed = false;
    for (const QString& folder : candidates) {
        const bool known = std::any_of(m_entries.cbegin(), m_entries.cend(),
                                       [&](const DriveEntry& e) { return e.folder == folder; });
        if (known) continue;
        QChar freeLetter;
        for (char16_t c = u'C'; c <= u'Z'; ++c) {
            if (!folderFor(QChar(c))) {
                freeLetter = QChar(c);
                break;
            }
        }
        if (freeLetter.isNull()) break;  // the letters are used up
        set(freeLetter, folder);
        changed = true;
    }
    return changed;
}

void DriveTable::set(QChar letter, const QString& folder) {
    letter = letter.toUpper();
    auto it = std::lower_bound(m_entries.begin(), m_entries.end(), letter,
                               [](const DriveEntry& e, QChar l) { return e.letter < l; });
    if (it != m_entries.end() && it->letter == letter) {
        it->folder = folder;
    } else {
        m_entries.insert(it, DriveEntry{letter, folder});
    }
}

std::optional<QString> DriveTable::folderFor(QChar letter) const {
    letter = letter.toUpper();
    for (const DriveEntry& entry : m_entries) {
        if (entry.letter == letter) return entry.folder;
    }
    return std::nullopt;
}

bool DriveTable::driveExists(QChar letter) const {
    const std::optional<QString> folder = folderFor(letter);
    if (!folder || !folder->startsWith(QLatin1Char('/'))) return false;
    const int fd = ::open(toNativeBytes(*folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

QList<DriveEntry> DriveTable::entries() const { return m_entries; }

void DriveTable::save(const QString& iniPath) const {
    QDir().mkpath(QFileInfo(iniPath).absolutePath());
    QSettings ini(iniPath, QSettings::IniFormat);
    ini.beginGroup(kGroup);
    for (const QString& key : ini.childKeys()) {
        // Letter lines of a letter that is no longer in the table, and a lower-case twin of an
        // upper-case letter, are replaced; any other line stays.
        if (key.size() == 1 && isDriveLetter(key[0]) &&
            (key[0].isLower() || !folderFor(key[0]))) {
            ini.remove(key);
        }
    }
    for (const DriveEntry& entry : m_entries) ini.setValue(QString(entry.letter), entry.folder);
    ini.endGroup();
    ini.sync();
}

}  // namespace kavro
