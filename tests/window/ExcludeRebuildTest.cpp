// The window's rebuild leaves out what the drive table's [Exclude] group names.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QPushButton>
#include <algorithm>

#include "WindowHarness.h"
#include "index/IndexFile.h"

namespace kavro::test {
namespace {

using Kind = MessageBoxes::Kind;

class ExcludeRebuild : public ::testing::Test, public WindowHarness {
  protected:
    // A failed ASSERT here leaves this helper but not the test that called it.
    void writeDriveTable(const QByteArray& text) {
        const QString dir = env.configHome() + QStringLiteral("/Kavro");
        ASSERT_TRUE(QDir().mkpath(dir));
        QFile file(dir + QStringLiteral("/drives.ini"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text);
    }

    // Sorted, so the tests compare which folders are indexed and not the order in which the index
    // stores them.
    std::vector<std::string> indexedPaths() {
        MappedIndex mapped(QFile::encodeName(indexPath()).toStdString());
        const IndexView view = mapped.view();
        std::vector<std::string> paths;
        view.forEachFolderPath([&paths](const std::string& path) { paths.push_back(path); });
        std::sort(paths.begin(), paths.end());
        return paths;
    }
};

TEST_F(ExcludeRebuild, TheRebuildLeavesOutTheNamesAndPathsOfTheDriveTable) {
    makeFolders({"Work/node_modules/pkg", "Work/src", "Private/Notes", "Keep"});
    writeDriveTable("[Exclude]\nNames=NODE_*\nPaths=" + QFile::encodeName(driveC()) + "/Private\n");
    TformKavro& w = createWindow();
    ui(w).butRebuild->click();
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].kind, Kind::Information);
    EXPECT_EQ(indexedPaths(),
              (std::vector<std::string>{"C:\\", "C:\\Keep", "C:\\Work", "C:\\Work\\src"}));
}

TEST_F(ExcludeRebuild, ABadExcludeGroupIsReportedAndTheIndexIsNotTouched) {
    makeFolders({"Work"});
    TformKavro& w = createWindow();
    ui(w).butRebuild->click();
    // The first rebuild's own message is dropped, so the count below covers the second rebuild
    // alone.
    boxes.clear();
    QFile before(indexPath());
    ASSERT_TRUE(before.open(QIODevice::ReadOnly));
    const QByteArray bytes = before.readAll();
    // A new folder makes a real rebuild give a different index; without it, equal bytes would not
    // prove that the file was left alone.
    makeFolders({"Later"});

    // The window already exists here, so the rebuild has to read the drive table itself for this
    // group to be noticed.
    writeDriveTable("[Exclude]\nPaths=relative/folder\n");
    ui(w).butRebuild->click();
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].kind, Kind::Error);
    EXPECT_EQ(boxes.shown[0].text,
              QStringLiteral("Excluded folder \"relative/folder\" is not an absolute path (it "
                             "must begin with /)."));
    EXPECT_TRUE(ui(w).GroupBox1->isHidden());
    QFile after(indexPath());
    ASSERT_TRUE(after.open(QIODevice::ReadOnly));
    EXPECT_EQ(after.readAll(), bytes);
}

}  // namespace
}  // namespace kavro::test
