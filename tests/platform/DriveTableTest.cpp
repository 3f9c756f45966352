/*
 * Checks how a drive table is built from mount table text, merged with a drives.ini file, written
 * back and asked about its folders. The first tests feed text straight to the parser and merge,
 * and compare the result as one string of letter and folder pairs. The later ones go through load
 * with two files in a temporary home: the ini lines set the letters first, then mounts without a
 * letter get free ones, and the outcome may be saved. Each of those tests writes its input files
 * before it loads, and many load a second time to show that the saved state reads back the same.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSettings>

#include "QtPrinters.h"
#include "TempHome.h"
#include "platform/DriveTable.h"

namespace kavro {
namespace {

// "C=/;D=/boot" for compact comparisons.
QString describe(const DriveTable& table) {
    // The expected strings rely on entries() giving its entries in letter order, not in the order
    // they were set; an empty table would give an empty string.
    QStringList parts;
    for (const DriveEntry& e : table.entries())
        parts << QString(e.letter) + QLatin1Char('=') + e.folder;
    return parts.join(QLatin1Char(';'));
}

QString mountLine(int id, const QString& root, const QString& mountPoint, const QString& type) {
    // The id fills every %1, so one number sets the mount id, device and source: id 2, root /,
    // mount point /data and type xfs give "2 1 8:2 / /data rw,relatime shared:2 - xfs /dev/x2 rw".
    // The three strings go in through a single arg call, which replaces them in one pass, so a
    // percent sign inside a mount point is not taken for another placeholder.
    return QStringLiteral("%1 1 8:%1 %2 %3 rw,relatime shared:%1 - %4 /dev/x%1 rw\n")
        .arg(id)
        .arg(root, mountPoint, type);
}

// A desktop machine as it really looks: the root line is not the first, pseudo filesystems all
// around, a snap image, a container overlay, the EFI partition, a second disk with a blank in
// its name, a stacked mount, network shares.
const char kDesktop[] =
    "22 28 0:21 / /proc rw,relatime shared:12 - proc proc rw\n"
    "23 28 0:22 / /sys rw,nosuid shared:2 - sysfs sysfs rw\n"
    "24 28 0:5 / /dev rw,nosuid shared:3 - devtmpfs udev rw,size=8000k\n"
    "25 24 0:23 / /dev/pts rw shared:4 - devpts devpts rw,gid=5\n"
    "28 1 259:2 / / rw,relatime shared:1 - ext4 /dev/nvme0n1p2 rw,errors=remount-ro\n"
    "29 28 0:25 / /run rw,nosuid shared:5 - tmpfs tmpfs rw,size=1600k\n"
    "30 23 0:26 / /sys/fs/cgroup rw shared:9 - cgroup2 cgroup2 rw\n"
    "31 23 0:27 / /sys/fs/pstore rw shared:10 - pstore pstore rw\n"
    "32 23 0:28 / /sys/firmware/efi/efivars rw shared:11 - efivarfs efivarfs rw\n"
    "33 22 0:29 / /proc/sys/fs/binfmt_misc rw shared:13 - autofs systemd-1 rw\n"
    "34 24 0:30 / /dev/mqueue rw shared:14 - mqueue mqueue rw\n"
    "35 23 0:7 / /sys/kernel/debug rw shared:15 - debugfs debugfs rw\n"
    "36 23 0:12 / /sys/kernel/tracing rw shared:16 - tracefs tracefs rw\n"
    "37 24 0:31 / /dev/hugepages rw shared:17 - hugetlbfs hugetlbfs rw\n"
    "38 23 0:32 / /sys/fs/fuse/connections rw shared:18 - fusectl fusectl rw\n"
    "39 23 0:33 / /sys/kernel/config rw shared:19 - configfs configfs rw\n"
    "40 23 0:34 / /sys/fs/bpf rw shared:20 - bpf bpf rw\n"
    "41 23 0:35 / /sys/kernel/security rw shared:21 - securityfs securityfs rw\n"
    "42 28 7:1 / /snap/core22/1380 ro,nodev shared:22 - squashfs /dev/loop1 ro\n"
    "43 28 259:1 / /boot/efi rw,relatime shared:23 - vfat /dev/nvme0n1p1 rw,fmask=0077\n"
    "44 28 8:1 / /mnt/Backup\\040Disk rw,relatime shared:24 - ntfs3 /dev/sda1 rw\n"
    "45 28 0:40 / /var/lib/docker/overlay2/abc/merged rw shared:25 - overlay overlay rw\n"
    "46 28 0:41 / /home rw,relatime shared:26 - btrfs /dev/sdb1 rw,subvol=/home\n"
    "47 46 0:41 / /home rw,relatime shared:27 - btrfs /dev/sdb1 rw,subvol=/home\n"
    "48 29 0:42 / /run/user/1000/doc rw shared:28 - fuse.portal portal rw\n"
    "49 28 0:43 / /net/share rw,relatime shared:29 - nfs4 server:/share rw\n"
    "50 46 0:44 / /home/me/remote rw shared:30 - fuse.sshfs me@host: rw\n"
    "51 28 0:45 / /mnt/win rw shared:31 - cifs //pc/c rw\n"
    "52 22 0:46 / /proc/sys/fs/binfmt_misc rw shared:32 - binfmt_misc binfmt_misc rw\n"
    "53 28 0:47 / /run/netns rw shared:33 - nsfs nsfs rw\n";

TEST(DriveTableMounts, DesktopMachineGetsLettersForUserFilesystemsInMountOrder) {
    // The root gets C although it is the fifth line, and the rest take D onwards in line order.
    // The squashfs, overlay and fuse.portal lines use up no letter, while fuse.sshfs does get one.
    // The two /home lines share F, and the escape \040 in the disk's name comes out as a blank.
    EXPECT_EQ(describe(DriveTable::fromMountInfo(QString::fromLatin1(kDesktop))),
              QStringLiteral("C=/;D=/boot/efi;E=/mnt/Backup Disk;F=/home;G=/net/share;"
                             "H=/home/me/remote;I=/mnt/win"));
}

// One row of the parser table below: the name labels a failure, the text is a whole mount table,
// and the expected string has the form that describe gives.
struct MountCase {
    const char* name;
    QString text;
    QString expected;
};

TEST(DriveTableMounts, ParsesOddAndDamagedLines) {
    const QString root = mountLine(1, "/", "/", "ext4");
    // Most rows put a good root line first, so that C=/ is present and any extra letter must come
    // from the odd line. In the row of garbage lines, /nosep lacks the lone dash before the type,
    // /notype has nothing after it and the last has a relative mount point; none of them uses a
    // letter, so /ok still gets D. The code unit DCE9 stands for the raw byte E9, which is not
    // valid UTF-8 on its own.
    const MountCase cases[] = {
        {"empty text still has C", QString(), "C=/"},
        {"root of any type is C",
         mountLine(1, "/", "/", "overlay") + mountLine(2, "/", "/data", "xfs"), "C=/;D=/data"},
        {"escaped blank, tab, newline and backslash",
         root + mountLine(2, "/", "/mnt/a\\040b\\011c\\012d\\134e", "ext4"),
         QStringLiteral("C=/;D=/mnt/a b\tc\nd\\e")},
        {"a backslash that is not an escape stays", root + mountLine(2, "/", "/mnt/x\\y", "ext4"),
         "C=/;D=/mnt/x\\y"},
        {"invalid UTF-8 in a mount point keeps its bytes",
         root + mountLine(2, "/", QString::fromUtf16(u"/mnt/caf\xDCE9"), "ext4"),
         QString::fromUtf16(u"C=/;D=/mnt/caf\xDCE9")},
        {"bind mount of a folder gets its own letter",
         root + mountLine(2, "/", "/srv", "ext4") + mountLine(3, "/srv/export", "/export", "ext4"),
         "C=/;D=/srv;E=/export"},
        {"same mount point twice, one letter",
         root + mountLine(2, "/", "/data", "xfs") + mountLine(3, "/", "/data", "xfs"),
         "C=/;D=/data"},
        {"the root mounted again over itself", root + mountLine(2, "/", "/", "ext4"), "C=/"},
        {"network and fuse disks",
         root + mountLine(2, "/", "/n", "nfs") + mountLine(3, "/", "/s", "smb3") +
             mountLine(4, "/", "/u", "fuseblk") + mountLine(5, "/", "/x", "exfat"),
         "C=/;D=/n;E=/s;F=/u;G=/x"},
        {"garbage lines are skipped",
         QStringLiteral("garbage\n\n1 2 3\n\x01\x02\x03\n") +
             QStringLiteral("7 1 8:1 / /nosep rw shared:1 ext4 /dev/sda rw\n") +
             QStringLiteral("8 1 8:1 / /notype rw shared:1 -\n") +
             QStringLiteral("9 1 8:1 / relative rw - ext4 /dev/sda rw\n") + root +
             mountLine(2, "/", "/ok", "ext4"),
         "C=/;D=/ok"},
        {"a line cut short at the end", root + QStringLiteral("2 1 8:2 / /cut rw - ext"), "C=/"},
        {"several optional fields",
         root + QStringLiteral("2 1 8:2 / /opt rw shared:1 master:2 "
                               "propagate_from:3 - ext4 /dev/sda rw\n"),
         "C=/;D=/opt"},
        {"windows-style line ends",
         root + QStringLiteral("2 1 8:2 / /crlf rw - ext4 /dev/sda rw\r\n"), "C=/;D=/crlf"},
    };
    for (const MountCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(describe(DriveTable::fromMountInfo(c.text)), c.expected);
    }
}

TEST(DriveTableMounts, StopsAtZ) {
    QString text = mountLine(1, "/", "/", "ext4");
    // These 30 mounts and the root make 31, but C to Z are 24 letters. The root takes C, /m0 takes
    // D, and so on until /m22 takes Z; /m23 to /m29 get none.
    for (int i = 0; i < 30; ++i)
        text += mountLine(i + 2, "/", QStringLiteral("/m%1").arg(i), "ext4");
    const QList<DriveEntry> entries = DriveTable::fromMountInfo(text).entries();
    // Must be an ASSERT, because first() and last() may not be called on an empty list.
    ASSERT_EQ(entries.size(), 24);
    EXPECT_EQ(entries.first().letter, QLatin1Char('C'));
    EXPECT_EQ(entries.last().letter, QLatin1Char('Z'));
    EXPECT_EQ(entries.last().folder, QStringLiteral("/m22"));
}

TEST(DriveTableMounts, MergeGivesNewMountsTheFreeLettersAndMovesNone) {
    DriveTable table;
    table.set(QLatin1Char('C'), QStringLiteral("/"));
    table.set(QLatin1Char('D'), QStringLiteral("/mnt/b"));
    // This folder is in no mount line below, yet it must keep F, so that a disk that is unplugged
    // for a while finds its letter again.
    table.set(QLatin1Char('F'), QStringLiteral("/mnt/gone"));
    const QString text = mountLine(1, "/", "/", "ext4") + mountLine(2, "/", "/mnt/a", "ext4") +
                         mountLine(3, "/", "/mnt/b/", "ext4") + mountLine(4, "/", "/mnt/c", "ext4");
    // D and F are taken, so /mnt/a gets E and /mnt/c gets G. The mount point /mnt/b/ counts as the
    // /mnt/b already on D, despite its final slash, and gets no second letter.
    EXPECT_TRUE(table.mergeMountInfo(text));
    EXPECT_EQ(describe(table), QStringLiteral("C=/;D=/mnt/b;E=/mnt/a;F=/mnt/gone;G=/mnt/c"));
    // The return value tells whether the merge changed the table; with the same text again there
    // is nothing left to add.
    EXPECT_FALSE(table.mergeMountInfo(text));
}

class DriveTableFiles : public TempHome {
  protected:
    void SetUp() override {
        // An override replaces the base version, so the base set-up has to be called by hand, and
        // before path() is used.
        TempHome::SetUp();
        // Only the name is set here. The file does not exist until a test writes it or load saves
        // it, which the tests for a missing file depend on.
        m_ini = path(QStringLiteral("config/Kavro/drives.ini"));
        m_mounts = path(QStringLiteral("mountinfo"));
    }
    // Creates the parent folders first and replaces any earlier content. An ASSERT needs a
    // function that returns void, and on failure it leaves this helper, not the test that called
    // it. The file is closed when f goes out of scope, so the bytes are on hand for the load that
    // follows.
    void writeFile(const QString& file, const QByteArray& bytes) {
        QDir().mkpath(QFileInfo(file).absolutePath());
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }
    // A file that cannot be opened gives the same empty array as an empty file.
    QByteArray readFile(const QString& file) {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    QString m_ini;
    // Read in place of the machine's own mount table, so that the results do not depend on what is
    // mounted where the tests run.
    QString m_mounts;
};

TEST_F(DriveTableFiles, DefaultFileLiesBesideTheSettings) {
    // The other tests name their ini file themselves; this one ties the default path to the same
    // place below the configuration folder.
    EXPECT_EQ(DriveTable::defaultIniPath(), path(QStringLiteral("config/Kavro/drives.ini")));
}

TEST_F(DriveTableFiles, MissingFileIsWrittenFromTheMountTable) {
    writeFile(m_mounts, kDesktop);
    const DriveTable table = DriveTable::load(m_ini, m_mounts);
    EXPECT_EQ(table.folderFor(QLatin1Char('E')), QStringLiteral("/mnt/Backup Disk"));

    // Opened after the load, so it sees what load wrote and not just the table in memory.
    QSettings ini(m_ini, QSettings::IniFormat);
    EXPECT_EQ(ini.value("Drives/C").toString(), QStringLiteral("/"));
    EXPECT_EQ(ini.value("Drives/E").toString(), QStringLiteral("/mnt/Backup Disk"));
    EXPECT_EQ(ini.value("Drives/I").toString(), QStringLiteral("/mnt/win"));
    // Now the file exists, so this load takes the letters from it and must arrive at the same
    // table.
    EXPECT_EQ(describe(DriveTable::load(m_ini, m_mounts)), describe(table));
}

TEST_F(DriveTableFiles, MissingMountTableStillGivesC) {
    // An unreadable mount table acts like an empty one: C=/ is still supplied.
    EXPECT_EQ(describe(DriveTable::load(m_ini, path(QStringLiteral("no-such-file")))),
              QStringLiteral("C=/"));
}

// Both cases of a letter: the upper-case line is taken first wherever it stands, as the kavro-cli
// front reads the two lines.
TEST_F(DriveTableFiles, UpperCaseLineOfALetterComesFirst) {
    // For H the upper-case line wins although it stands second. For K the upper-case line is
    // empty, so the lower-case one is used instead.
    writeFile(m_ini, "[Drives]\nh=/lower\nH=/upper\nk=/lower-k\nK=\n");
    // With no mounts, the letters H and K can only come from the ini file; C=/ is added although
    // neither file names it.
    writeFile(m_mounts, QByteArray());
    EXPECT_EQ(describe(DriveTable::load(m_ini, m_mounts, DriveTable::Saving::ReadOnly)),
              QStringLiteral("C=/;H=/upper;K=/lower-k"));
}

TEST_F(DriveTableFiles, UserEditedFileKeepsEveryLineAndGainsNewMounts) {
    // Each line tests one rule: a lower-case letter, a final slash, a disk that is not mounted, a
    // comma, which QSettings would split into a list, an empty value, a key that is no letter, and
    // a foreign section.
    const QByteArray userFile =
        "; my drives\n"
        "[Drives]\n"
        "c=/\n"
        "H=/home/me/\n"
        "X=/mnt/unplugged\n"
        "E=/mnt/a,b\n"
        "D=\n"
        "note=not a letter\n"
        "[Other]\n"
        "keep=1\n";
    writeFile(m_ini, userFile);
    writeFile(m_mounts, (mountLine(1, "/", "/", "ext4") + mountLine(2, "/", "/home/me", "ext4") +
                         mountLine(3, "/", "/data", "xfs"))
                            .toUtf8());

    const DriveTable table = DriveTable::load(m_ini, m_mounts);
    // The new mount /data gets F: C and E are in use, and the empty D= line keeps D from being
    // given out. /home/me is already on H once the final slash is ignored, so it gains no letter.
    EXPECT_EQ(describe(table),
              QStringLiteral("C=/;E=/mnt/a,b;F=/data;H=/home/me;X=/mnt/unplugged"));
    EXPECT_EQ(table.folderFor(QLatin1Char('h')), QStringLiteral("/home/me"));
    EXPECT_EQ(table.folderFor(QLatin1Char('c')), QStringLiteral("/"));

    QSettings ini(m_ini, QSettings::IniFormat);
    EXPECT_EQ(ini.value("Drives/c").toString(), QStringLiteral("/"));
    // The user's c= line stays as written; an added C= line would leave two lines for one letter.
    EXPECT_FALSE(ini.contains("Drives/C"));
    EXPECT_EQ(ini.value("Drives/D").toString(), QString());
    EXPECT_EQ(ini.value("Drives/F").toString(), QStringLiteral("/data"));
    EXPECT_EQ(ini.value("Drives/X").toString(), QStringLiteral("/mnt/unplugged"));
    EXPECT_EQ(ini.value("Drives/note").toString(), QStringLiteral("not a letter"));
    EXPECT_EQ(ini.value("Other/keep").toString(), QStringLiteral("1"));
}

// A command that only reads gets the table the file would get, and the disk stays as it was.
TEST_F(DriveTableFiles, ReadOnlyLoadGivesTheSameTableAndWritesNothing) {
    writeFile(m_mounts,
              (mountLine(1, "/", "/", "ext4") + mountLine(2, "/", "/data", "xfs")).toUtf8());
    const QString folder = QFileInfo(m_ini).absolutePath();
    // Makes sure the later check means something: writing the mount table file must not have
    // created the ini file's folder already.
    ASSERT_FALSE(QFileInfo::exists(folder));
    const DriveTable readOnly = DriveTable::load(m_ini, m_mounts, DriveTable::Saving::ReadOnly);
    EXPECT_EQ(describe(readOnly), QStringLiteral("C=/;D=/data"));
    EXPECT_FALSE(QFileInfo::exists(folder)) << "the drive table's folder was created";

    // Second half: the file now exists but lacks /data, so the merge has a change that a read-only
    // load must keep out of the file.
    const QByteArray userFile = "[Drives]\nC=/\n";
    writeFile(m_ini, userFile);
    EXPECT_EQ(describe(DriveTable::load(m_ini, m_mounts, DriveTable::Saving::ReadOnly)),
              QStringLiteral("C=/;D=/data"));
    EXPECT_EQ(readFile(m_ini), userFile) << "a new mount was written";
    EXPECT_EQ(describe(DriveTable::load(m_ini, m_mounts)), QStringLiteral("C=/;D=/data"));
    // The same input with saving on does alter the file, which shows that the unchanged bytes
    // above came from the read-only mode.
    EXPECT_NE(readFile(m_ini), userFile);
}

TEST_F(DriveTableFiles, UnchangedTableLeavesTheFileAlone) {
    // Both mounts already have a line here, so there is nothing to save. The bytes are compared,
    // comment included, because QSettings does not keep comments when it rewrites a file.
    const QByteArray userFile = "[Drives]\nC=/\n; a comment the user wrote\nH=/home/me\n";
    writeFile(m_ini, userFile);
    writeFile(m_mounts,
              (mountLine(1, "/", "/", "ext4") + mountLine(2, "/", "/home/me", "ext4")).toUtf8());
    EXPECT_EQ(describe(DriveTable::load(m_ini, m_mounts)), QStringLiteral("C=/;H=/home/me"));
    EXPECT_EQ(readFile(m_ini), userFile);
}

TEST_F(DriveTableFiles, ALineTheUserDeletedDoesNotComeBack) {
    const QString base = mountLine(1, "/", "/", "ext4") + mountLine(2, "/", "/boot/efi", "vfat") +
                         mountLine(3, "/", "/data", "xfs");
    // The first load creates the ini file and gives /boot/efi the letter D; the steps below depend
    // on that file.
    writeFile(m_mounts, base.toUtf8());
    EXPECT_EQ(describe(DriveTable::load(m_ini, m_mounts)),
              QStringLiteral("C=/;D=/boot/efi;E=/data"));

    QByteArray edited = readFile(m_ini);
    // Without this check a changed line format would turn the replace below into a no-op, and the
    // test would no longer delete anything.
    ASSERT_TRUE(edited.contains("D=/boot/efi\n"));
    edited.replace("D=/boot/efi\n", "");
    writeFile(m_ini, edited);
    writeFile(m_mounts, (base + mountLine(4, "/", "/media/stick", "exfat")).toUtf8());
    // /boot/efi is still mounted but gets no letter, so the file has to remember more than its
    // present letter lines. The freed D goes to the new /media/stick, and E stays with /data.
    EXPECT_EQ(describe(DriveTable::load(m_ini, m_mounts)),
              QStringLiteral("C=/;D=/media/stick;E=/data"));
    // Loading again shows that the memory of the deleted line outlasts the save made by the load
    // before.
    EXPECT_EQ(describe(DriveTable::load(m_ini, m_mounts)),
              QStringLiteral("C=/;D=/media/stick;E=/data"));
}

TEST_F(DriveTableFiles, DamagedFileIsReadButNeverRewritten) {
    // QSettings would write back only what it understood and drop the rest.
    const QByteArray damaged = "[Drives\nC=/\n\x01\x02\xFFgarbage\n[Drives]\nH=/home/me\n";
    writeFile(m_ini, damaged);
    writeFile(m_mounts,
              (mountLine(1, "/", "/", "ext4") + mountLine(2, "/", "/data", "xfs")).toUtf8());
    const DriveTable table = DriveTable::load(m_ini, m_mounts);
    EXPECT_EQ(table.folderFor(QLatin1Char('H')), QStringLiteral("/home/me"));
    EXPECT_EQ(table.folderFor(QLatin1Char('C')), QStringLiteral("/"));
    // The new mount /data still gets a letter in memory, although the file is left as it was.
    EXPECT_TRUE(table.folderFor(QLatin1Char('D')).has_value());
    EXPECT_EQ(readFile(m_ini), damaged);
}

TEST_F(DriveTableFiles, MountPointsThatAreNotUtf8KeepTheirBytesInTheFile) {
    writeFile(m_mounts,
              "1 1 8:1 / / rw - ext4 /dev/a rw\n"
              "2 1 8:2 / /mnt/caf\xE9\\040x rw - ext4 /dev/b rw\n");
    const DriveTable written = DriveTable::load(m_ini, m_mounts);
    // The raw byte E9 becomes the lone code unit DCE9, and the escape \040 becomes a blank, so
    // both kinds of odd character are handled in one path.
    EXPECT_EQ(written.folderFor(QLatin1Char('D')), QString::fromUtf16(u"/mnt/caf\xDCE9 x"));
    // A lone surrogate has no UTF-8 form, so the path is stored as a byte array, in which
    // QSettings writes the byte as the text \xe9.
    EXPECT_TRUE(readFile(m_ini).contains("@ByteArray(/mnt/caf\\xe9 x)"))
        << readFile(m_ini).constData();
    EXPECT_EQ(describe(DriveTable::load(m_ini, m_mounts)), describe(written));
}

TEST_F(DriveTableFiles, SaveReplacesLetterLinesAndKeepsOthers) {
    writeFile(m_ini, "[Drives]\nc=/old\nD=/gone\nnote=x\n");
    DriveTable table;
    // Set with a small letter but saved as C, as the keys below show.
    table.set(QLatin1Char('c'), QStringLiteral("/"));
    table.set(QLatin1Char('E'), QStringLiteral("/e"));
    // A direct save makes the letter lines match the table: c=/old gives way to C=/, D=/gone
    // disappears because the table has no D, and note=x stays because it is no drive letter.
    table.save(m_ini);

    QSettings ini(m_ini, QSettings::IniFormat);
    ini.beginGroup("Drives");
    QStringList keys = ini.childKeys();
    keys.sort();
    EXPECT_EQ(keys, (QStringList{"C", "E", "note"}));
    EXPECT_EQ(ini.value("C").toString(), QStringLiteral("/"));
}

TEST_F(DriveTableFiles, DriveExistsWhenTheFolderOpens) {
    ASSERT_TRUE(QDir().mkpath(path(QStringLiteral("disk"))));
    writeFile(path(QStringLiteral("plain-file")), "x");
    DriveTable table;
    table.set(QLatin1Char('D'), path(QStringLiteral("disk")));
    table.set(QLatin1Char('E'), path(QStringLiteral("missing")));
    table.set(QLatin1Char('F'), path(QStringLiteral("plain-file")));
    // A relative folder is refused by the table or by the check; either way G must not count as a
    // drive.
    table.set(QLatin1Char('G'), QStringLiteral("relative"));
    EXPECT_TRUE(table.driveExists(QLatin1Char('D')));
    EXPECT_TRUE(table.driveExists(QLatin1Char('d')));
    EXPECT_FALSE(table.driveExists(QLatin1Char('E')));
    EXPECT_FALSE(table.driveExists(QLatin1Char('F')));
    EXPECT_FALSE(table.driveExists(QLatin1Char('G')));
    // Q was never set, so a letter without an entry gives false as well.
    EXPECT_FALSE(table.driveExists(QLatin1Char('Q')));
}

TEST_F(DriveTableFiles, BindMountOfAFileGetsNoLetter) {
    // The file has to exist on disk, because the mount line itself does not say whether its target
    // is a file or a folder. Mount points that do not exist, as in the tests above, still get
    // letters.
    writeFile(path(QStringLiteral("hosts")), "127.0.0.1 localhost\n");
    const QString text = mountLine(1, "/", "/", "ext4") +
                         mountLine(2, "/etc/hosts", path(QStringLiteral("hosts")), "ext4") +
                         mountLine(3, "/", path(), "ext4");
    // The skipped file mount uses up no letter, so the folder after it gets D and not E.
    EXPECT_EQ(describe(DriveTable::fromMountInfo(text)), QStringLiteral("C=/;D=") + path());
}

}  // namespace
}  // namespace kavro
