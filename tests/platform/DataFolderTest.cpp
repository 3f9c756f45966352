#include <gtest/gtest.h>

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

}  // namespace
}  // namespace kavro
