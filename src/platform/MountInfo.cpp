/*
 * Turns the text of a mountinfo file into mount points with their filesystem types, and separately
 * tells which types can hold a user's folders. Each line is split at blanks before escapes are
 * undone, so a blank inside a folder name cannot shift the fields. The parser does not filter by
 * type; callers combine the two.
 */
#include "platform/MountInfo.h"

#include <QSet>

#include "platform/PathCodec.h"

namespace kavro {

namespace {

bool isOctal(char c) { return c >= '0' && c <= '7'; }

// The kernel writes blank, tab, newline and backslash in a mount point as \ooo.
QString unescapeField(const QString& field) {
    // Decodes bytes, not characters, because one escape stands for one byte. \040 gives 0*64 + 4*8
    // + 0 = 32, a blank. An incomplete escape, or one above 255 such as \400, stays as written.
    const QByteArray in = toNativeBytes(field);
    QByteArray out;
    out.reserve(in.size());
    for (qsizetype i = 0; i < in.size(); ++i) {
        if (in[i] == '\\' && i + 3 < in.size() && isOctal(in[i + 1]) && isOctal(in[i + 2]) &&
            isOctal(in[i + 3])) {
            const int value = (in[i + 1] - '0') * 64 + (in[i + 2] - '0') * 8 + (in[i + 3] - '0');
            if (value <= 0xFF) {
                out.append(static_cast<char>(value));
                i += 3;
                continue;
            }
        }
        out.append(in[i]);
    }
    return fromNativeBytes(std::string_view(out.constData(), static_cast<size_t>(out.size())));
}

}  // namespace

QList<MountPoint> parseMountInfo(const QString& text) {
    // id parent major:minor root mount-point options [optional fields...] - type source
    // super-options
    QList<MountPoint> mounts;
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (const QString& line : lines) {
        const QStringList fields = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (fields.size() < 8) continue;
        qsizetype separator = -1;
        // The first six fields are fixed and a varying number of optional ones follows, so the
        // type is found from the lone "-". In "40 1 8:2 / /data rw shared:5 - ext4 /dev/sda2 rw"
        // the separator is field 7 and the type field 8.
        for (qsizetype i = 6; i < fields.size(); ++i) {
            if (fields[i] == QLatin1String("-")) {
                separator = i;
                break;
            }
        }
        if (separator < 0 || separator + 1 >= fields.size()) continue;
        const QString folder = unescapeField(fields[4]);
        if (!folder.startsWith(QLatin1Char('/'))) continue;
        mounts.append({folder, fields[separator + 1]});
    }
    return mounts;
}

// Matches the whole type name in exact case; a type not listed, such as tmpfs, counts as not the
// user's.
bool isUserFilesystem(const QString& fsType) {
    static const QSet<QString> kUserTypes = {
        // local disks
        QStringLiteral("ext2"),
        QStringLiteral("ext3"),
        QStringLiteral("ext4"),
        QStringLiteral("xfs"),
        QStringLiteral("btrfs"),
        QStringLiteral("bcachefs"),
        QStringLiteral("vfat"),
        QStringLiteral("msdos"),
        QStringLiteral("ntfs"),
        QStringLiteral("ntfs3"),
        QStringLiteral("fuseblk"),
        QStringLiteral("exfat"),
        QStringLiteral("f2fs"),
        QStringLiteral("zfs"),
        QStringLiteral("reiserfs"),
        QStringLiteral("jfs"),
        QStringLiteral("nilfs2"),
        QStringLiteral("hfsplus"),
        QStringLiteral("udf"),
        QStringLiteral("iso9660"),
        // network shares and host folders of virtual machines
        QStringLiteral("nfs"),
        QStringLiteral("nfs4"),
        QStringLiteral("cifs"),
        QStringLiteral("smb3"),
        QStringLiteral("smbfs"),
        QStringLiteral("fuse.sshfs"),
        QStringLiteral("9p"),
        QStringLiteral("virtiofs"),
        QStringLiteral("drvfs"),
    };
    return kUserTypes.contains(fsType);
}

}  // namespace kavro
