#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "QtPrinters.h"
#include "TempHome.h"
#include "platform/DataFolder.h"
#include "platform/DriveTable.h"

namespace kavro {
namespace {

class DataFolderTest : public TempHome {};

TEST_F(DataFolderTest, CreatedAndGivenInDriveFormOnARootDrive) {
    DriveTable drives;
    drives.set(QLatin1Char('C'), QStringLiteral("/"));
    const QString expected = QStringLiteral("C:") +
                             path().replace(QLatin1Char('/'), QLatin1Char('\\')) +
                             QStringLiteral("\\data\\Kavro\\");
    EXPECT_EQ(windowsDirectory(drives), expected);
    EXPECT_TRUE(QFileInfo(path(QStringLiteral("data/Kavro"))).isDir());
}

TEST_F(DataFolderTest, DriveOnTheDataFolderItselfGivesOneSeparator) {
    DriveTable drives;
    drives.set(QLatin1Char('K'), path(QStringLiteral("data/Kavro")));
    EXPECT_EQ(windowsDirectory(drives), QStringLiteral("K:\\"));
}

TEST_F(DataFolderTest, NativeWithSlashWhenNoDriveHoldsIt) {
    EXPECT_EQ(windowsDirectory(DriveTable()), path(QStringLiteral("data/Kavro/")));
}

TEST_F(DataFolderTest, EmptyWhenItCannotBeCreated) {
    // A plain file where the data folder's parent should be.
    QFile blocker(path(QStringLiteral("data")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    EXPECT_EQ(windowsDirectory(DriveTable()), QString());
}

int modeOf(const QString& path) {
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

// The data folder lists nothing, but what Kavro keeps in it (and beside the settings) is its
// user's only: every folder it makes is 0700, whatever the umask; folders that were there keep
// their mode.
TEST_F(DataFolderTest, FoldersItCreatesArePrivate) {
    ASSERT_EQ(::mkdir(QFile::encodeName(path(QStringLiteral("data"))).constData(), 0755), 0);
    const mode_t mask = ::umask(0);
    setVar("XDG_DATA_HOME", path(QStringLiteral("data/deeper/share")));
    EXPECT_FALSE(windowsDirectory(DriveTable()).isEmpty());
    ::umask(mask);
    EXPECT_EQ(modeOf(path(QStringLiteral("data"))), 0755);
    EXPECT_EQ(modeOf(path(QStringLiteral("data/deeper"))), 0700);
    EXPECT_EQ(modeOf(path(QStringLiteral("data/deeper/share"))), 0700);
    EXPECT_EQ(modeOf(path(QStringLiteral("data/deeper/share/Kavro"))), 0700);

    DriveTable().save(DriveTable::defaultIniPath());
    EXPECT_EQ(modeOf(path(QStringLiteral("config"))), 0700);
    EXPECT_EQ(modeOf(path(QStringLiteral("config/Kavro"))), 0700);
}

TEST_F(DataFolderTest, NotCreatedWhenOnlyReading) {
    EXPECT_EQ(windowsDirectory(DriveTable(), false), path(QStringLiteral("data/Kavro/")));
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("data"))));
}

// The DataPath used when none is stored. A Windows directory of any length is taken: past 260
// characters the data folder is still the user's own, never the root of drive C.
TEST(DefaultDataPath, SeparatorAddedAndOnlyAMissingFolderFallsBack) {
    const auto folder = [](int length) {  // a drive-form folder of `length` characters
        return QStringLiteral("C:\\") + QString(length - 3, QLatin1Char('x'));
    };
    const struct {
        const char* name;
        QString windowsDirectory;
        QString expected;
    } rows[] = {
        {"no folder", QString(), QStringLiteral("c:\\")},
        {"drive form gets its backslash", QStringLiteral("C:\\WINDOWS"),
         QStringLiteral("C:\\WINDOWS\\")},
        {"backslash kept", QStringLiteral("C:\\WINDOWS\\"), QStringLiteral("C:\\WINDOWS\\")},
        {"native form keeps its slash", QStringLiteral("/srv/kavro/"),
         QStringLiteral("/srv/kavro/")},
        {"259 characters", folder(259), folder(259) + QLatin1Char('\\')},
        {"260 characters", folder(260), folder(260) + QLatin1Char('\\')},
        {"261 characters", folder(261), folder(261) + QLatin1Char('\\')},
        {"260 with its backslash", folder(259) + QLatin1Char('\\'),
         folder(259) + QLatin1Char('\\')},
        {"261 with its backslash", folder(260) + QLatin1Char('\\'),
         folder(260) + QLatin1Char('\\')},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(defaultDataPath(row.windowsDirectory), row.expected);
    }
}

// The window and kavro-cli both take this user's data folder through defaultDataPath; a data
// folder far past 260 characters is used and created like any other.
TEST_F(DataFolderTest, DefaultDataPathIsTheDataFolderWhateverItsLength) {
    const QString longBase =
        path(QString(150, QLatin1Char('d')) + QLatin1Char('/') + QString(150, QLatin1Char('e')));
    setVar("XDG_DATA_HOME", longBase);
    DriveTable drives;
    drives.set(QLatin1Char('C'), QStringLiteral("/"));
    const QString expected = QStringLiteral("C:") +
                             QString(longBase).replace(QLatin1Char('/'), QLatin1Char('\\')) +
                             QStringLiteral("\\Kavro\\");
    ASSERT_GT(expected.size(), 260);
    EXPECT_EQ(defaultDataPath(drives, false), expected);
    EXPECT_FALSE(QFileInfo::exists(longBase)) << "only reading creates nothing";
    EXPECT_EQ(defaultDataPath(drives), expected);
    EXPECT_TRUE(QFileInfo(longBase + QStringLiteral("/Kavro")).isDir());

    QFile blocker(path(QStringLiteral("blocked")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    setVar("XDG_DATA_HOME", path(QStringLiteral("blocked/share")));
    EXPECT_EQ(defaultDataPath(drives), QStringLiteral("c:\\"))
        << "a data folder that cannot be made";
}

// Relative XDG values are ignored; without an absolute HOME either there is no base folder at
// all, rather than one below the current folder or below /.
TEST_F(DataFolderTest, BaseFoldersFollowTheXdgRules) {
    struct Row {
        const char* what;
        const char* xdgConfig;  // nullptr: unset
        const char* xdgData;
        const char* home;
        QString config;
        QString data;
    };
    const QString home = path(QStringLiteral("home"));
    const Row rows[] = {
        {"absolute XDG values", "/x/config", "/x/data", "/h", QStringLiteral("/x/config"),
         QStringLiteral("/x/data")},
        {"relative XDG values", "rel/config", "./data", "/h", QStringLiteral("/h/.config"),
         QStringLiteral("/h/.local/share")},
        {"empty XDG values", "", "", "/h/", QStringLiteral("/h/.config"),
         QStringLiteral("/h/.local/share")},
        {"no HOME", nullptr, nullptr, nullptr, QString(), QString()},
        {"relative HOME", nullptr, nullptr, "me", QString(), QString()},
        {"no HOME but absolute XDG values", "/x/config", "/x/data", nullptr,
         QStringLiteral("/x/config"), QStringLiteral("/x/data")},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const std::pair<const char*, const char*> vars[] = {
            {"XDG_CONFIG_HOME", row.xdgConfig}, {"XDG_DATA_HOME", row.xdgData}, {"HOME", row.home}};
        for (const auto& [name, value] : vars) {
            if (value)
                setVar(name, QString::fromUtf8(value));
            else
                unsetVar(name);
        }
        EXPECT_EQ(baseFolder(BaseFolder::Config), row.config);
        EXPECT_EQ(baseFolder(BaseFolder::Data), row.data);
        EXPECT_EQ(kavroFolder(BaseFolder::Config),
                  row.config.isEmpty() ? QString() : row.config + QStringLiteral("/Kavro"));
        if (row.config.isEmpty()) {
            EXPECT_EQ(DriveTable::defaultIniPath(), QString());
            EXPECT_EQ(windowsDirectory(DriveTable()), QString());
        }
    }
}

}  // namespace
}  // namespace kavro
