/*
 * Runs SettingsStore against ini files that are damaged, edited by hand or impossible to write.
 * Most tests put raw bytes at iniPath() with writeFile, let a store do a write, then compare the
 * values read back, the file's bytes and the backup beside it. A store that writes is usually gone
 * before the disk is looked at, and a fresh one does the later reads. The folders are new for each
 * test but shared by the rounds of a loop, so loops that expect a particular backup delete the
 * previous one first. The second fixture adds bind mounts, which must be undone before the folders
 * are cleaned up.
 */
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QSettings>
#include <QStringList>
#include <functional>
#include <map>

#include "SameBytes.h"
#include "SettingsFixture.h"

namespace kavro::test {
namespace {

class DamagedFileTest : public SettingsFixture {
  protected:
    // The name of the first backup. When it is taken by other content, the next backup gets ".1"
    // appended.
    QString backupPath() const { return iniPath() + QStringLiteral(".damaged"); }

    // A missing backup gives an empty array, just as an empty one would, so callers compare the
    // result with content that is not empty.
    QByteArray backupBytes() const {
        QFile file(backupPath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // Every value of the file as the store reads it, keyed by section and name. Values the
    // store refuses to read are kept as their message.
    std::map<QString, QString> readableValues() const {
        std::map<QString, QString> values;
        // This object supplies only the key names; the values come through the store, so its own
        // conversions and errors are part of what is compared.
        QSettings raw(iniPath(), QSettings::IniFormat);
        SettingsStore store;
        for (const QString& key : raw.allKeys()) {
            const QStringList parts = key.split(QLatin1Char('/'));
            // The store addresses a value by one section and one name, so a key such as "a/b/c"
            // has no counterpart there.
            if (parts.size() > 2) continue;
            // QSettings lists the keys of [General] without a group: "Drives" has one part and is
            // looked up in Kavro\Ini\General, while "History/Entry1" is looked up in
            // Kavro\Ini\History.
            const QString section = QStringLiteral("Kavro\\Ini\\") +
                                    (parts.size() == 1 ? QStringLiteral("General") : parts[0]);
            try {
                values[key] = store.ReadString(section, parts.last(), QStringLiteral("<missing>"));
            } catch (const StoreError& e) {
                // Keeping the message makes a refused value count too: if a write dropped it or
                // turned it into something readable, the maps would differ.
                values[key] = e.text();
            }
        }
        return values;
    }
};

struct DamageCase {
    const char* name;
    QByteArray bytes;
};

// The seed is fixed, so each run gets the same bytes and a failure can be repeated. The unsigned
// state wraps at 32 bits by definition.
QByteArray pseudoRandomBytes(int count) {
    QByteArray bytes;
    uint32_t state = 12345;
    for (int i = 0; i < count; ++i) {
        state = state * 1103515245u + 12345u;
        // The top byte is used because the low bits of such a generator repeat after short
        // periods. The first state is 3554416254, which gives the byte 0xD3.
        bytes.append(char(state >> 24));
    }
    return bytes;
}

// Each case puts its damage between the same head and tail, so there are values on both sides of
// it that must survive. The NUL case passes an explicit length, because a QByteArray made from the
// bare literal would end at the first NUL.
std::vector<DamageCase> damageCases() {
    const QByteArray head = "[General]\nDrives=CD\nLeftPos=17\n";
    // The leading newline puts the header on a line of its own even after damage that has no line
    // end, such as the ten megabyte line.
    const QByteArray tail = "\n[History]\nEntry1=C:\\\\kept\n";
    return {
        {"control bytes and broken headers",
         head + "\x01\x02\xff\xfe garbage\n=novalue\n[broken\nEntry2=b\n[Hi]story]\nEntry3=c" +
             tail},
        {"NUL bytes", head + QByteArray("Top\0Pos=7\nFontName=MS\0Sans\n", 28) + tail},
        {"ten megabyte line", head + QByteArray(10 * 1024 * 1024, 'x') + tail},
        {"binary garbage", head + pseudoRandomBytes(64 * 1024) + tail},
        {"invalid UTF-8 value", head + "FileManager=caja \xff\xfe\n" + tail},
        {"unterminated quote", head + "FontName=\"MS Sans" + tail},
        {"lines without a value", head + "just words\n;comment\n#comment\n" + tail},
    };
}

// A damaged file reads without a crash, and the next write keeps every value that could be read
// and saves the original bytes beside the file.
TEST_F(DamagedFileTest, WriteKeepsEveryReadableValueAndTheOriginalBytes) {
    for (const DamageCase& c : damageCases()) {
        SCOPED_TRACE(c.name);
        // With an older backup in place, this round's copy would go to another name and
        // backupBytes() would return the previous case's content.
        QFile::remove(backupPath());
        writeFile(c.bytes);
        const std::map<QString, QString> before = readableValues();
        {
            SettingsStore store;
            EXPECT_EQ(
                store.ReadString(kSectionGeneral, QStringLiteral("Drives"), QStringLiteral("C")),
                QStringLiteral("CD"));
            EXPECT_EQ(store.ReadInteger(kSectionGeneral, QStringLiteral("LeftPos"), 295), 17);
            EXPECT_TRUE(store.hasSection(kSectionGeneral));
            // No case has this section, so the write adds exactly one key, which is checked and
            // then taken out of the comparison below.
            store.WriteString(kSectionSbutton, entryName(1), QStringLiteral("new"));
        }
        const QByteArray backup = backupBytes();
        EXPECT_EQ(backup.size(), c.bytes.size());
        // EXPECT_EQ would put both operands into its failure message, ten megabytes each for the
        // long line.
        EXPECT_TRUE(test::sameBytes(backup.toStdString(), c.bytes.toStdString()))
            << "the backup differs from the original";

        // Not const, because operator[] inserts a missing key: a lost write then shows as an empty
        // string that differs from "new".
        std::map<QString, QString> after = readableValues();
        EXPECT_EQ(after[QStringLiteral("Sbutton/Entry1")], QStringLiteral("new"));
        after.erase(QStringLiteral("Sbutton/Entry1"));
        // Comparing whole maps catches values that appeared as well as values that were lost or
        // changed.
        EXPECT_EQ(after, before);
        SettingsStore store;
        EXPECT_EQ(store.ReadString(kSectionGeneral, QStringLiteral("Drives"), QStringLiteral("C")),
                  QStringLiteral("CD"));
    }
    // Hidden entries and folders are listed too, so a temporary or lock file left behind by any of
    // the rounds fails the test.
    const QStringList left = QDir(QFileInfo(iniPath()).path())
                                 .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    EXPECT_EQ(left,
              (QStringList{QStringLiteral("Kavro.ini"), QStringLiteral("Kavro.ini.damaged")}));
}

TEST_F(DamagedFileTest, CleanFileGetsNoBackup) {
    {
        SettingsStore store;
        store.WriteString(kSectionGeneral, QStringLiteral("Drives"), QStringLiteral("C"));
        // The backslash and the comma need escaping and quoting in the ini format, so the file
        // holds more than plain text when the second store rewrites it.
        store.WriteString(kSectionPermanentHistory, entryName(1), QStringLiteral("C:\\a, b"));
    }
    SettingsStore store;
    store.WriteString(kSectionGeneral, QStringLiteral("Drives"), QStringLiteral("CD"));
    EXPECT_FALSE(QFile::exists(backupPath()));
}

// One hand-edited file, used by two tests with opposite expectations: no backup in the first, a
// full copy in the second.
struct EditCase {
    const char* name;
    QByteArray bytes;
};

// A file the store wrote, then edited by hand without losing anything: the next write leaves no
// backup and every value reads as before.
TEST_F(DamagedFileTest, HarmlessHandEditsLeaveNoBackup) {
    // These edits change order, spacing, line ends or quoting, but not the values that are read.
    // The repeated line is harmless only because both copies say CD; with C and then CD, as in the
    // next test, a value would be lost.
    const EditCase cases[] = {
        {"a key line moved", "[General]\nLeftPos=17\nDrives=CD\n\n[History]\nEntry2=b\nEntry1=a\n"},
        {"sections swapped", "[History]\nEntry1=a\n\n[General]\nDrives=CD\n"},
        {"blanks, blank lines and CRLF",
         "\r\n[General]\r\n  Drives = CD  \r\n\r\n\r\n[History]\r\nEntry1 =a\r\n"},
        {"values before any header", "Drives=CD\nLeftPos=17\n[History]\nEntry1=a\n"},
        {"a section name with a blank",
         "[General]\nDrives=CD\n[Permanent History]\nEntry1=C:\\\\p\n"},
        {"a line given twice", "[General]\nDrives=CD\nDrives=CD\n"},
        {"a value with commas", "[General]\nFileManager=explorer.exe /n,/e,\nDrives=CD\n"},
        {"escapes as the store writes them",
         "[History]\nEntry1=C:\\\\Temp\n[General]\nDrives=CD\n"},
        {"a ten megabyte value", "[General]\nFontName=" + QByteArray(10 * 1024 * 1024, 'y') + "\n"},
        {"unicode", "[General]\nDrives=CD\n[History]\nEntry1=C:\\\\caf\xc3\xa9 \xe2\x82\xac\n"},
    };
    for (const EditCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Keeps a backup wrongly made in one case from failing the cases after it.
        QFile::remove(backupPath());
        writeFile(c.bytes);
        std::map<QString, QString> before = readableValues();
        SettingsStore(iniPath()).WriteString(kSectionSbutton, entryName(1), QStringLiteral("new"));
        EXPECT_FALSE(QFile::exists(backupPath())) << fileBytes().constData();
        std::map<QString, QString> after = readableValues();
        after.erase(QStringLiteral("Sbutton/Entry1"));
        EXPECT_EQ(after, before);
    }
}

// Whatever the rewrite would drop or change is kept in the backup.
TEST_F(DamagedFileTest, EditsThatTheRewriteWouldLoseAreBackedUp) {
    // Comments and empty sections are not keys, so a rewrite from keys and values cannot bring
    // them back. In other cases the parsed value is already shorter than the line: an unquoted
    // semicolon ends the value, so "a;b" loses its "b".
    const EditCase cases[] = {
        {"a comment", "[General]\nDrives=CD\n; my note\n"},
        {"a comment with an equals sign", "[General]\n#Drives=C\nDrives=CD\n"},
        {"a section without values", "[General]\nDrives=CD\n[Old]\n"},
        {"two values for a key", "[General]\nDrives=C\nDrives=CD\n"},
        {"a backslash QSettings drops", "[History]\nEntry1=C:\\Temp\n"},
        {"a semicolon in a value", "[History]\nEntry1=C:\\\\a;b\n"},
        {"a line continued with a backslash", "[General]\nDrives=C\\\nD\n"},
        {"a text that reads as another type", "[General]\nFontName=@Rect(1 2 3 4)x\n"},
    };
    for (const EditCase& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(backupPath());
        writeFile(c.bytes);
        SettingsStore(iniPath()).WriteString(kSectionSbutton, entryName(1), QStringLiteral("new"));
        EXPECT_EQ(backupBytes(), c.bytes);
    }
}

// The same content is backed up once, whichever backup holds it.
TEST_F(DamagedFileTest, SameContentIsNeverBackedUpTwice) {
    const QByteArray first = "[General]\nDrives=C\n; first\n";
    const QByteArray second = "[General]\nDrives=C\n; second\n";
    // The first two rounds create the backups ".damaged" and ".damaged.1"; the last two find their
    // content already there and must add nothing.
    for (const QByteArray& bytes : {first, second, first, second}) {
        writeFile(bytes);
        SettingsStore(iniPath()).WriteString(kSectionGeneral, QStringLiteral("Drives"),
                                             QStringLiteral("D"));
    }
    ASSERT_TRUE(QFile::remove(backupPath()));  // the user deletes the oldest copy
    // The content now exists only under ".damaged.1". The store must find it there, although the
    // first name is free again.
    writeFile(second);
    SettingsStore(iniPath()).WriteString(kSectionGeneral, QStringLiteral("Drives"),
                                         QStringLiteral("D"));
    const QStringList left = QDir(QFileInfo(iniPath()).path()).entryList(QDir::Files);
    EXPECT_EQ(left,
              (QStringList{QStringLiteral("Kavro.ini"), QStringLiteral("Kavro.ini.damaged.1")}));
}

// A second damage after a first one keeps both originals.
TEST_F(DamagedFileTest, EarlierBackupIsNeverOverwritten) {
    // The blank after \x01 ends the escape; without it the "f" of "first" would be read as another
    // hex digit.
    writeFile("[General]\nDrives=C\n\x01 first\n");
    SettingsStore(iniPath()).WriteString(kSectionGeneral, QStringLiteral("Drives"),
                                         QStringLiteral("D"));
    writeFile("[General]\nDrives=E\n\x02 second\n");
    SettingsStore(iniPath()).WriteString(kSectionGeneral, QStringLiteral("Drives"),
                                         QStringLiteral("F"));
    EXPECT_EQ(backupBytes(), QByteArray("[General]\nDrives=C\n\x01 first\n"));
    QFile second(backupPath() + QStringLiteral(".1"));
    ASSERT_TRUE(second.open(QIODevice::ReadOnly));
    EXPECT_EQ(second.readAll(), QByteArray("[General]\nDrives=E\n\x02 second\n"));
}

// A hand-edited value that QSettings splits at its commas reads as the text the user wrote, and
// is stored back as that text by the next write.
TEST_F(DamagedFileTest, ValueThatParsesAsAListReadsAsItsText) {
    writeFile(
        "[General]\n"
        "FileManager=explorer.exe /n,/e,\n"
        "Drives=C , D\n"
        "DataPath=a,\"b\",c\n"
        "[Permanent History]\n"
        "Entry1=Smith, John\n");
    // QSettings splits this line into "explorer.exe /n", "/e" and an empty part. Joining them with
    // ", " would add blanks the user never typed, so the expected text has to come from more than
    // the parsed parts.
    const QString fileManager = QStringLiteral("explorer.exe /n,/e,");
    {
        SettingsStore store;
        EXPECT_EQ(store.ReadString(kSectionGeneral, QStringLiteral("FileManager"), QString()),
                  fileManager);
        EXPECT_EQ(store.ReadString(kSectionGeneral, QStringLiteral("Drives"), QString()),
                  QStringLiteral("C , D"));
        // Quoted parts cannot be told apart after parsing; the parts are joined.
        EXPECT_EQ(store.ReadString(kSectionGeneral, QStringLiteral("DataPath"), QString()),
                  QStringLiteral("a, b, c"));
        EXPECT_EQ(store.ReadString(kSectionPermanentHistory, entryName(1), QString()),
                  QStringLiteral("Smith, John"));
        // Text that is not a number gives the caller's default, here 5, and no error.
        EXPECT_EQ(store.ReadInteger(kSectionGeneral, QStringLiteral("FileManager"), 5), 5);
        // Writing an unrelated key is enough to rewrite the whole file, including the values that
        // were split.
        store.WriteBool(kSectionGeneral, QStringLiteral("UseExplorer"), true);
    }
    // The quotes make QSettings read the value as one string from now on, commas included.
    EXPECT_TRUE(fileBytes().contains("FileManager=\"explorer.exe /n,/e,\""))
        << fileBytes().constData();
    SettingsStore store;
    EXPECT_EQ(store.ReadString(kSectionGeneral, QStringLiteral("FileManager"), QString()),
              fileManager);
    EXPECT_EQ(store.ReadString(kSectionGeneral, QStringLiteral("Drives"), QString()),
              QStringLiteral("C , D"));
    EXPECT_EQ(store.ReadString(kSectionPermanentHistory, entryName(1), QString()),
              QStringLiteral("Smith, John"));
}

TEST_F(DamagedFileTest, ValuesOfOtherTypesGiveTheirMessages) {
    // QSettings decodes @Rect and @Point into values that are not text, and @Invalid() into no
    // value at all, hence the two different messages. The plain Drives line shows that its
    // neighbours do not spoil it.
    writeFile(
        "[General]\n"
        "LeftPos=@Rect(1 2 3 4)\n"
        "TopPos=@Point(5 6)\n"
        "FontName=@Invalid()\n"
        "Drives=CD\n");
    SettingsStore store;
    struct Case {
        const char* name;
        const char* message;
    };
    for (const Case& c : {Case{"LeftPos", "Invalid data type for 'LeftPos'"},
                          Case{"TopPos", "Invalid data type for 'TopPos'"},
                          Case{"FontName", "Failed to get data for 'FontName'"}}) {
        SCOPED_TRACE(c.name);
        const QString name = QString::fromLatin1(c.name);
        try {
            store.ReadString(kSectionGeneral, name, QString());
            ADD_FAILURE() << "no error";
        } catch (const StoreError& e) {
            EXPECT_EQ(e.text(), QString::fromLatin1(c.message));
        }
        // The default does not hide a value of the wrong type: the integer read throws as well.
        EXPECT_THROW(store.ReadInteger(kSectionGeneral, name, 1), StoreError);
    }
    EXPECT_EQ(store.ReadString(kSectionGeneral, QStringLiteral("Drives"), QString()),
              QStringLiteral("CD"));
}

class UnwritableFileTest : public DamagedFileTest {
  protected:
    // The mounts go first, because a file that is a mount point cannot be removed. Doing this here
    // also covers a test that skips or stops halfway, and MNT_DETACH works even while the file is
    // still open.
    void TearDown() override {
        for (const QString& target : m_mounts)
            umount2(QFile::encodeName(target).constData(), MNT_DETACH);
        DamagedFileTest::TearDown();
    }

    // Makes the file read-only even for root by binding it read-only over itself; false when
    // this process may not mount.
    bool bindReadOnly(const QString& path) {
        const QByteArray target = QFile::encodeName(path);
        if (mount(target.constData(), target.constData(), nullptr, MS_BIND, nullptr) != 0)
            return false;
        // Recorded before the second step, so that TearDown undoes the bind even when the remount
        // fails.
        m_mounts.append(path);
        // Linux ignores the read-only flag on the first bind call, so it takes a remount of the
        // bind to set it.
        return mount(nullptr, target.constData(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY,
                     nullptr) == 0;
    }

    // `name` is what the message must quote: the value's name for a write, the section for an
    // erase.
    void expectSetDataFailure(const std::function<void()>& write, const QString& name) {
        try {
            write();
            ADD_FAILURE() << "no error";
        } catch (const StoreError& e) {
            EXPECT_EQ(e.text(), QStringLiteral("Failed to set data for '%1'").arg(name));
        }
    }

    // Paths still bound. A test that unmounts one itself must clear the list, or TearDown would
    // unmount it again.
    QStringList m_mounts;
};

TEST_F(UnwritableFileTest, WriteReportsTheValueName) {
    // Root ignores file modes, so the file is made unwritable by its place: below a device, or
    // with a folder standing where the file should be.
    const QString folderInstead = m_env.path(QStringLiteral("folder/Kavro.ini"));
    ASSERT_TRUE(QDir().mkpath(folderInstead));
    // A FIFO is not even opened: a read of it would wait for a writer for good.
    const QString fifoInstead = m_env.path(QStringLiteral("Kavro-fifo.ini"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifoInstead).constData(), 0600), 0);
    for (const QString& path :
         {QStringLiteral("/dev/null/x/Kavro.ini"), folderInstead, fifoInstead}) {
        SCOPED_TRACE(path.toStdString());
        // An unusable path is no error yet: construction succeeds and reads give their defaults,
        // and only the writes throw.
        SettingsStore store(path);
        EXPECT_EQ(store.ReadString(kSectionGeneral, QStringLiteral("Drives"), QStringLiteral("C")),
                  QStringLiteral("C"));
        try {
            store.WriteString(kSectionGeneral, QStringLiteral("Drives"), QStringLiteral("CD"));
            ADD_FAILURE() << "no error";
        } catch (const StoreError& e) {
            EXPECT_EQ(e.text(), QStringLiteral("Failed to set data for 'Drives'"));
        }
        EXPECT_THROW(store.WriteInteger(kSectionGeneral, QStringLiteral("LeftPos"), 1), StoreError);
        EXPECT_THROW(store.WriteBool(kSectionGeneral, QStringLiteral("UseExplorer"), true),
                     StoreError);
        EXPECT_THROW(store.WriteStrings(kSectionHistory, entryList({"C:\\a", "C:\\b"})),
                     StoreError);
    }
    // The failed writes must not have put a regular file in place of the FIFO.
    EXPECT_EQ(QFileInfo(fifoInstead).isFile(), false);
    EXPECT_EQ(SettingsStore(fifoInstead).fileProblem(),
              QStringLiteral("cannot read %1: it is not a regular file").arg(fifoInstead));
}

// A file that cannot be replaced reports the failure even when it is damaged as well (QSettings
// then keeps reporting the format error and not the failed write), and nothing on disk changes.
TEST_F(UnwritableFileTest, ReadOnlyFileReportsEveryWrite) {
    const QByteArray clean = "[General]\nDrives=C\n\n[Mbutton1]\nEntry1=C:\\\\a\n";
    const QByteArray damaged = "[General]\nDrives=C\n\x01\x02 garbage\n=x\n[broken\n";
    for (const QByteArray& bytes : {clean, damaged}) {
        SCOPED_TRACE(bytes.constData());
        writeFile(bytes);
        // The bind has to follow writeFile, which could not open a read-only file for writing.
        // GTEST_SKIP leaves the whole test, not just this round.
        if (!bindReadOnly(iniPath()))
            GTEST_SKIP() << (::geteuid() != 0 ? "needs root to bind-mount"
                                              : "cannot bind-mount here");
        {
            SettingsStore store;
            EXPECT_EQ(store.ReadString(kSectionGeneral, QStringLiteral("Drives"), QString()),
                      QStringLiteral("C"));
            expectSetDataFailure(
                [&] {
                    store.WriteString(kSectionGeneral, QStringLiteral("Drives"),
                                      QStringLiteral("CD"));
                },
                QStringLiteral("Drives"));
            expectSetDataFailure([&] { store.EraseSection(kSectionGeneral); }, kSectionGeneral);
        }
        EXPECT_EQ(fileBytes(), bytes);
        // The next operation sees the file, not the writes that failed.
        SettingsStore next;
        EXPECT_EQ(next.ReadString(kSectionGeneral, QStringLiteral("Drives"), QString()),
                  QStringLiteral("C"));
        // Without this the next round's writeFile would fail on the mount left by this one.
        umount2(QFile::encodeName(iniPath()).constData(), MNT_DETACH);
        m_mounts.clear();
    }
    // Only the file itself is read-only, not its folder, so the backup is made although the write
    // fails. It holds the damaged bytes under the first name, which the clean round therefore left
    // free.
    EXPECT_EQ(backupBytes(), damaged);
}

}  // namespace
}  // namespace kavro::test
