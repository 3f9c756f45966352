#include "platform/DriveTable.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QSettings>
#include <algorithm>
#include <cerrno>
#include <stdexcept>

#include "drives/DataPlace.h"
#include "index/IndexError.h"
#include "platform/DataFolder.h"
#include "platform/ExcludeTable.h"
#include "platform/MountInfo.h"
#include "platform/PathCodec.h"
#include "platform/SettingsFile.h"
#include "posix/UniqueFd.h"

namespace kavro {

namespace {

const QString kGroup = QStringLiteral("Drives");

bool isDriveLetter(QChar c) {
    return c.unicode() < 0x80 && drives::isDriveLetter(static_cast<char>(c.unicode()));
}

QString normalFolder(const QString& folder) {
    return fromNativeBytes(drives::normalFolder(toNativeString(folder)));
}

QString readMountInfo(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    const QByteArray bytes = file.readAll();  // /proc files report size 0, readAll reads to EOF
    return fromNativeBytes(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())));
}

QString iniValueText(const QVariant& value) {
    // A hand-written value with an unquoted comma reads back as a list.
    if (value.typeId() == QMetaType::QStringList)
        return value.toStringList().join(QLatin1Char(','));
    if (value.typeId() == QMetaType::QByteArray) {
        const QByteArray bytes = value.toByteArray();
        return fromNativeBytes(
            std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())));
    }
    return value.toString();
}

// A folder whose name is not UTF-8 is kept as its bytes (QSettings' @ByteArray form); as text,
// QSettings would write its escapes as replacement characters and lose the name.
QVariant iniValue(const QString& folder) {
    const QByteArray bytes = toNativeBytes(folder);
    if (QString::fromUtf8(bytes) == folder) return folder;
    return bytes;
}

// Mounts already offered a letter, so that one whose line the user deleted does not come back.
// Percent-encoded bytes keep the list exact for any name and free of the list separator.
const QString kSeenKey = QStringLiteral("Seen/Mounts");

QSet<QString> readSeen(const QSettings& ini) {
    QSet<QString> seen;
    for (const QString& item : ini.value(kSeenKey).toStringList()) {
        const QByteArray bytes = QByteArray::fromPercentEncoding(item.toLatin1());
        seen.insert(normalFolder(fromNativeBytes(
            std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())))));
    }
    return seen;
}

void writeSeen(QSettings& ini, const QSet<QString>& seen) {
    QStringList items;
    for (const QString& folder : seen) {
        items << QString::fromLatin1(toNativeBytes(folder).toPercentEncoding("/ "));
    }
    items.sort();
    ini.setValue(kSeenKey, items);
}

// Gives each user filesystem of the mount table that has no letter and is not in skip the lowest
// letter that is neither used nor reserved.
bool mergeMounts(DriveTable& table, const QString& mountInfoText, const QSet<QString>& skip,
                 const QSet<QChar>& reserved) {
    // The root filesystem comes first whatever its type and wherever its line stands, so a fresh
    // table always has C=/.
    QStringList candidates{QStringLiteral("/")};
    for (const MountPoint& mount : parseMountInfo(mountInfoText)) {
        if (!isUserFilesystem(mount.fsType)) continue;
        // A bind mount of a single file (as containers do for /etc/hosts) holds no folders.
        struct stat st;
        if (::stat(toNativeBytes(mount.folder).constData(), &st) == 0 && !S_ISDIR(st.st_mode))
            continue;
        candidates.append(normalFolder(mount.folder));
    }

    bool changed = false;
    for (const QString& folder : candidates) {
        if (skip.contains(folder)) continue;
        const QList<DriveEntry> entries = table.entries();
        const bool known = std::any_of(entries.cbegin(), entries.cend(), [&](const DriveEntry& e) {
            return normalFolder(e.folder) == folder;
        });
        if (known) continue;
        QChar freeLetter;
        for (char16_t c = u'C'; c <= u'Z'; ++c) {
            if (!table.folderFor(QChar(c)) && !reserved.contains(QChar(c))) {
                freeLetter = QChar(c);
                break;
            }
        }
        if (freeLetter.isNull()) break;  // the letters are used up
        table.set(freeLetter, folder);
        changed = true;
    }
    return changed;
}

}  // namespace

QString DriveTable::defaultIniPath() { return fromNativeBytes(drives::driveTableFile()); }

QString DriveTable::readProblem(const QString& iniPath) {
    const QString problem = settingsFileProblem(iniPath);
    if (problem.isEmpty()) return problem;
    return problem + QStringLiteral(", so the folders of the drive letters are not known");
}

DriveTable DriveTable::load(Saving saving) {
    return load(defaultIniPath(), QStringLiteral("/proc/self/mountinfo"), saving);
}

DriveTable DriveTable::load(const QString& iniPath, const QString& mountInfoPath, Saving saving) {
    if (const QString problem = settingsFileProblem(iniPath); !problem.isEmpty())
        throw std::runtime_error(problem.toStdString());
    const QString mountInfo = readMountInfo(mountInfoPath);
    const bool save = saving == Saving::Save && !iniPath.isEmpty();
    if (!QFileInfo::exists(iniPath)) {
        DriveTable table = fromMountInfo(mountInfo);
        if (!save) return table;
        table.save(iniPath);
        QSettings ini(iniPath, QSettings::IniFormat);
        QSet<QString> seen;
        for (const DriveEntry& entry : table.entries()) seen.insert(entry.folder);
        writeSeen(ini, seen);
        ini.sync();
        writeExcludeTemplate(iniPath);
        return table;
    }

    QSettings ini(iniPath, QSettings::IniFormat);
    ini.beginGroup(kGroup);
    // Lines that are not a letter stay in the file untouched; they just map nothing.
    drives::DriveLines lines;
    for (const QString& key : ini.childKeys()) {
        if (key.size() == 1 && isDriveLetter(key[0]))
            lines.take(toNativeString(key), toNativeString(iniValueText(ini.value(key))));
    }
    ini.endGroup();
    DriveTable table;
    table.m_folders = lines.folders();
    QSet<QChar> reserved;  // letters the file has a line for, even one without a folder
    for (char c = 'A'; c <= 'Z'; ++c)
        if (lines.reserves(c)) reserved.insert(QChar::fromLatin1(c));

    const DriveTable before = table;
    QSet<QString> seen = readSeen(ini);
    if (mergeMounts(table, mountInfo, seen, reserved) && save &&
        ini.status() == QSettings::NoError) {
        // Write only the new letters, so the user's own lines keep their form. A file that
        // QSettings could not parse is never written back: that would drop what it skipped.
        ini.beginGroup(kGroup);
        for (const DriveEntry& entry : table.entries()) {
            if (before.folderFor(entry.letter)) continue;
            ini.setValue(QString(entry.letter), iniValue(entry.folder));
            seen.insert(entry.folder);
        }
        ini.endGroup();
        writeSeen(ini, seen);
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
    return mergeMounts(*this, mountInfoText, {}, {});
}

void DriveTable::set(QChar letter, const QString& folder) {
    if (!isDriveLetter(letter)) return;
    m_folders[drives::upperLetter(static_cast<char>(letter.unicode()))] = toNativeString(folder);
}

std::optional<QString> DriveTable::folderFor(QChar letter) const {
    if (!isDriveLetter(letter)) return std::nullopt;
    const auto it = m_folders.find(drives::upperLetter(static_cast<char>(letter.unicode())));
    if (it == m_folders.end()) return std::nullopt;
    return fromNativeBytes(it->second);
}

std::optional<std::string> DriveTable::buildFolder(char letter) const {
    const QChar l = QLatin1Char(letter);
    if (!driveExists(l)) return std::nullopt;
    const std::optional<QString> folder = folderFor(l);
    if (!folder) return std::nullopt;
    return toNativeBytes(*folder).toStdString();
}

bool DriveTable::driveExists(QChar letter) const {
    const std::optional<QString> folder = folderFor(letter);
    if (!folder || !folder->startsWith(QLatin1Char('/'))) return false;
    const UniqueFd fd(
        ::open(toNativeBytes(*folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    return fd.valid();
}

QList<DriveEntry> DriveTable::entries() const {
    QList<DriveEntry> entries;
    for (const auto& [letter, folder] : m_folders)
        entries.append(DriveEntry{QChar::fromLatin1(letter), fromNativeBytes(folder)});
    return entries;
}

void DriveTable::save(const QString& iniPath) const {
    makePrivateFolder(QFileInfo(iniPath).absolutePath());
    QSettings ini(iniPath, QSettings::IniFormat);
    ini.beginGroup(kGroup);
    for (const QString& key : ini.childKeys()) {
        // Letter lines of a letter that is no longer in the table, and a lower-case twin of an
        // upper-case letter, are replaced; any other line stays.
        if (key.size() == 1 && isDriveLetter(key[0]) && (key[0].isLower() || !folderFor(key[0]))) {
            ini.remove(key);
        }
    }
    for (const DriveEntry& entry : entries())
        ini.setValue(QString(entry.letter), iniValue(entry.folder));
    ini.endGroup();
    ini.sync();
}

}  // namespace kavro
