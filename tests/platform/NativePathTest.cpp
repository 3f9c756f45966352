/*
 * Checks the translation between drive paths such as "D:\x" and native Linux paths, in both
 * directions. A DriveTable maps letters to folders, NativePath turns drive form into native form
 * and toDrivePath goes back. The plain tests compare text, while those on NativePathOnDisk first
 * create real folders, because the result then depends on which names exist. One test also counts
 * folder reads through an observer, which has to be set before the call and taken away after it.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDir>

#include "QtPrinters.h"
#include "TempHome.h"
#include "platform/DriveTable.h"
#include "platform/NativePath.h"
#include "platform/PathCodec.h"

namespace kavro {
namespace {

// C stands for the root, so absolute paths have at least one match, and E lies inside H.
// "/home/me/ext/a" therefore lies under C, H and E at once, which the longest-match cases need.
DriveTable sampleDrives() {
    DriveTable drives;
    drives.set(QLatin1Char('C'), QStringLiteral("/"));
    drives.set(QLatin1Char('D'), QStringLiteral("/mnt/data"));
    drives.set(QLatin1Char('H'), QStringLiteral("/home/me"));
    drives.set(QLatin1Char('E'), QStringLiteral("/home/me/ext"));
    return drives;
}

struct NativeCase {
    const char* name;
    QString path;
    // nullopt means drive form whose letter has no folder. Text that is not in drive form comes
    // back as a value, unchanged.
    std::optional<QString> expected;
};

TEST(NativePath, TranslatesDrivePaths) {
    const DriveTable drives = sampleDrives();
    const NativeCase cases[] = {
        {"root drive, no doubled slash", "C:\\Data\\Letters", QStringLiteral("/Data/Letters")},
        {"drive on a folder", "D:\\Data\\Letters", QStringLiteral("/mnt/data/Data/Letters")},
        {"drive itself", "D:\\", QStringLiteral("/mnt/data")},
        {"root drive itself", "C:\\", QStringLiteral("/")},
        {"bare letter and colon", "D:", QStringLiteral("/mnt/data")},
        {"lower-case letter", "d:\\x", QStringLiteral("/mnt/data/x")},
        {"no separator after the colon", "D:x", QStringLiteral("/mnt/data/x")},
        {"trailing separator kept", "H:\\docs\\", QStringLiteral("/home/me/docs/")},
        {"blanks, quotes and dashes are plain characters", "H:\\-a \"b\" $(c)",
         QStringLiteral("/home/me/-a \"b\" $(c)")},
        {"native path passes unchanged", "/srv/x\\y", QStringLiteral("/srv/x\\y")},
        {"unmapped letter", "Q:\\x", std::nullopt},
        {"A is never mapped", "A:\\", std::nullopt},
        {"non-ASCII letter that upper-cases to S", QString::fromUtf16(u"\u017F:\\x"),
         QString::fromUtf16(u"\u017F:\\x")},
        {"relative text passes unchanged", "notes", QStringLiteral("notes")},
        {"empty text", "", QString()},
    };
    // The expected value for empty text is a null QString inside the optional. Qt compares null
    // and empty strings as equal, so that case tells a value from nullopt, not null from empty.
    for (const NativeCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(NativePath(c.path, drives), c.expected);
    }
}

TEST(NativePath, FolderWithTrailingSlashGivesNoDoubledSlash) {
    DriveTable drives;
    // The folder already ends in a slash, so joining it with "x" must not give "/mnt/d//x".
    drives.set(QLatin1Char('D'), QStringLiteral("/mnt/d/"));
    EXPECT_EQ(NativePath(QStringLiteral("D:\\x"), drives), QStringLiteral("/mnt/d/x"));
}

// Linux names may hold backslashes, which the drive form also uses between names. The folder
// that exists on disk decides; the plain reading wins when both exist.
class NativePathOnDisk : public TempHome {
  protected:
    // Splits at '/' alone, so a backslash stays part of a name: "x/p\q\r/y" makes x, then x/p\q\r,
    // then y inside it. The root must exist already. Entries may share leading folders, since
    // mkdir leaves an existing one as it is. Working on bytes allows names that are not UTF-8.
    static void makeDirs(const QByteArray& root, const QList<QByteArray>& relative) {
        for (const QByteArray& r : relative) {
            QByteArray full = root + '/';
            for (const QByteArray& part : r.split('/')) {
                full += part;
                ::mkdir(full.constData(), 0700);
                full += '/';
            }
        }
    }
};

struct BackslashCase {
    const char* name;
    QList<QByteArray> onDisk;  // folders below the drive, '/' between names
    QString drivePath;
    QByteArray expected;  // below the drive
};

TEST_F(NativePathOnDisk, BackslashesInNamesResolveToTheFolderThatExists) {
    // In the dead-end case m/n exists but holds no o, so reading "m\n\o" as three names fails at
    // the last one. The search must then go back and take "m\n" as one name, which does hold o.
    const BackslashCase cases[] = {
        {"plain separators", {"a/b"}, "D:\\a\\b", "/a/b"},
        {"one name with a backslash", {"a\\b"}, "D:\\a\\b", "/a\\b"},
        {"both exist, separators win", {"a\\b", "a/b"}, "D:\\a\\b", "/a/b"},
        {"backslash name inside a tree", {"x/p\\q\\r/y"}, "D:\\x\\p\\q\\r\\y", "/x/p\\q\\r/y"},
        {"dead end is left for a later split", {"m/n", "m\\n/o"}, "D:\\m\\n\\o", "/m\\n/o"},
        {"trailing separator kept", {"a\\b"}, "D:\\a\\b\\", "/a\\b/"},
        {"nothing exists: plain reading", {}, "D:\\none\\such", "/none/such"},
        {"typed in lower case, stored in mixed case",
         {"Work/Letters"},
         "D:\\work\\letters",
         "/Work/Letters"},
        {"exact spelling wins over another case", {"work", "Work"}, "D:\\work", "/work"},
        {"case and a backslash name together",
         {"My\\Docs/Old"},
         "D:\\my\\docs\\old",
         "/My\\Docs/Old"},
        {"non-ASCII case",
         {"\xC3\x86r\xC3\xB8"},
         QString::fromUtf8("D:\\\xC3\xA6r\xC3\xB8"),
         "/\xC3\x86r\xC3\xB8"},
        {"invalid UTF-8 beside a backslash",
         {"c\xE9\\d"},
         QString::fromUtf16(u"D:\\c\xDCE9\\d"),
         "/c\xE9\\d"},
    };
    for (const BackslashCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The folder is named after the case, so folders made for one case cannot answer the
        // lookup of another.
        const QString root =
            path(QString::fromLatin1(c.name).replace(QLatin1Char(' '), QLatin1Char('_')));
        QDir().mkpath(root);
        DriveTable drives;
        drives.set(QLatin1Char('D'), root);
        makeDirs(toNativeBytes(root), c.onDisk);
        const std::optional<QString> native = NativePath(c.drivePath, drives);
        ASSERT_TRUE(native.has_value());
        // Compared as bytes, so the escape U+DCE9 in the drive path must come back as the single
        // byte E9 found on disk.
        EXPECT_EQ(toNativeBytes(*native), toNativeBytes(root) + c.expected);
    }
}

// A failed lookup without regard to case costs one read per folder on the way, however long the
// path and however large the folders: each folder is read at most once, and the search stops at
// the first name that nothing on disk matches.
TEST_F(NativePathOnDisk, CaseFoldingReadsEachFolderOnceAndStopsAtTheFirstMissingName) {
    const QByteArray root = toNativeBytes(path(QStringLiteral("drive")));
    QList<QByteArray> onDisk{"Work/Letters/Old", "Work\\Letters"};
    // 300 entries make Big large, yet it may cost one read like a small folder.
    for (int i = 0; i < 300; ++i) onDisk.append("Big/entry" + QByteArray::number(i));
    ::mkdir(root.constData(), 0700);
    makeDirs(root, onDisk);
    DriveTable drives;
    drives.set(QLatin1Char('D'), QString::fromUtf8(root));

    QString longTail;
    for (int i = 0; i < 100; ++i) longTail += QStringLiteral("\\seg") + QString::number(i);
    struct Row {
        const char* what;
        QString drivePath;
        QList<QByteArray> reads;  // below the drive, in any order
        QByteArray expected;      // below the drive
    };
    // In the first row the root is read to find Big, and Big is read to look for seg0. Nothing
    // matches, so the 99 names after it cost no read and the path keeps its typed case. The last
    // row also reads "Work\Letters", because the other split of the same text has to be tried
    // before giving up.
    const Row rows[] = {
        {"100 missing names below a large folder",
         QStringLiteral("D:\\big") + longTail,
         {"", "/Big"},
         "/big" + toNativeBytes(longTail).replace('\\', '/')},
        {"found without regard to case",
         QStringLiteral("D:\\work\\letters\\old"),
         {"", "/Work", "/Work/Letters"},
         "/Work/Letters/Old"},
        {"stops below the last name that matched",
         QStringLiteral("D:\\work\\letters\\new") + longTail,
         {"", "/Work", "/Work/Letters", "/Work\\Letters"},
         "/work/letters/new" + toNativeBytes(longTail).replace('\\', '/')},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        QMap<QByteArray, int> reads;
        // The observer holds a reference to this round's map, so it is removed right after the
        // call, before an assertion can leave the scope.
        setNativePathFolderReadObserver([&](const QByteArray& dir) { ++reads[dir]; });
        const std::optional<QString> native = NativePath(row.drivePath, drives);
        setNativePathFolderReadObserver(nullptr);
        ASSERT_TRUE(native.has_value());
        EXPECT_EQ(toNativeBytes(*native), root + row.expected);
        QMap<QByteArray, int> expected;
        // Comparing whole maps catches a folder read twice as well as one that should not have
        // been read.
        for (const QByteArray& dir : row.reads) expected[root + dir] = 1;
        EXPECT_EQ(reads, expected);
    }
}

struct DriveFormCase {
    const char* name;
    QString native;
    QString expected;
};

TEST(ToDrivePath, PicksTheLongestFolderAtAFolderBoundary) {
    const DriveTable drives = sampleDrives();
    // "/home/meX/docs" begins with the text "/home/me" but is not inside that folder, so H must
    // not take it and C does. The same holds for "/mnt/database" beside D's "/mnt/data".
    const DriveFormCase cases[] = {
        {"under the root only", "/usr/share", "C:\\usr\\share"},
        {"the root itself", "/", "C:\\"},
        {"longest match wins", "/home/me/ext/a", "E:\\a"},
        {"a drive folder itself", "/home/me", "H:\\"},
        {"middle match", "/home/me/docs", "H:\\docs"},
        {"string prefix is not a folder boundary", "/home/meX/docs", "C:\\home\\meX\\docs"},
        {"sibling of a drive folder", "/mnt/database", "C:\\mnt\\database"},
        {"relative text unchanged", "docs/x", "docs/x"},
        {"drive form unchanged", "C:\\x", "C:\\x"},
    };
    for (const DriveFormCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(toDrivePath(c.native, drives), c.expected);
    }
}

TEST(ToDrivePath, NoMappedFolderLeavesThePathNative) {
    DriveTable drives;
    // Without a letter for the root, "/srv/x" has no drive form and stays native.
    drives.set(QLatin1Char('D'), QStringLiteral("/mnt/data"));
    EXPECT_EQ(toDrivePath(QStringLiteral("/srv/x"), drives), QStringLiteral("/srv/x"));
    EXPECT_EQ(toDrivePath(QStringLiteral("/mnt/data/x"), drives), QStringLiteral("D:\\x"));
    EXPECT_EQ(NativePath(toDrivePath(QStringLiteral("/mnt/data/x"), drives), drives),
              QStringLiteral("/mnt/data/x"));
}

}  // namespace
}  // namespace kavro
