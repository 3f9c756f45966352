// A folder found in the index opens at the folder the build read, named from the index's own
// records, whatever the drive-form text could also be read as.
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <functional>

#include "WindowHarness.h"
#include "index/IndexBuilder.h"
#include "platform/PathCodec.h"
#include "settings/SettingsStore.h"

namespace kavro::test {
namespace {

class IndexFolders : public ::testing::Test, public WindowHarness {
  protected:
    void SetUp() override {
        setValue(kSectionGeneral, QStringLiteral("CloseFormAfter"), QStringLiteral("0"));
    }
    // The folder each launch so far hands to the program it starts.
    QStringList launchedFolders() const {
        const SystemLauncher system(drives);
        QStringList out;
        for (const LaunchRequest& r : launcher.requests) {
            const SystemLauncher::Plan plan = system.plan(r);
            out << (r.kind == LaunchRequest::Kind::Shell ? plan.workDir : plan.argv.last());
        }
        out.sort();
        return out;
    }
};

struct OpenCase {
    const char* label;
    QStringList folders;  // below drive C
    // Run after the window built its index: changes the disk or the index behind the window.
    std::function<void(IndexFolders&)> afterBuild;
    const char* text;
    bool shell;                 // open a terminal at the current entry instead of opening
    QStringList listed;         // the result list, empty when the one hit opens at once
    QStringList expectedBelow;  // the folders launched, below expectedRoot, sorted
    QString expectedRoot;       // "" for drive C
};

TEST_F(IndexFolders, AHitOpensTheFolderItsRecordsName) {
    const QString other = env.makeDir(QStringLiteral("other"));
    const OpenCase cases[] = {
        {"a name with a backslash and a folder below another",
         {"back\\slash", "back/slash"},
         nullptr,
         "slash",
         false,
         {"C:\\back\\slash", "C:\\back\\slash"},
         {"/back/slash", "/back\\slash"},
         QString()},
        {"the same in a terminal",
         {"two\\ways", "two/ways"},
         nullptr,
         "ways",
         true,
         {"C:\\two\\ways", "C:\\two\\ways"},
         {"/two/ways", "/two\\ways"},
         QString()},
        {"a deleted folder is not taken for one in another case",
         {"Foo/Bar"},
         [](IndexFolders& t) {
             QDir(t.driveC()).rename(QStringLiteral("Foo"), QStringLiteral("FOO"));
         },
         "bar",
         false,
         {},
         {"/Foo/Bar"},
         QString()},
        {"an index built of other folders than the drive table's",
         {"Alpha"},
         [&other](IndexFolders& t) {
             QDir().mkpath(other + QStringLiteral("/Alpha"));
             BuildRequest request;
             request.drives = "C";
             request.indexPath = toNativeBytes(t.indexPath()).toStdString();
             request.resolveDrive = [&other](char) -> std::optional<std::string> {
                 return toNativeBytes(other).toStdString();
             };
             RebuildIndex(request);
         },
         "alpha",
         false,
         {},
         {"/Alpha"},
         other},
    };
    for (const OpenCase& c : cases) {
        SCOPED_TRACE(c.label);
        QDir(driveC()).removeRecursively();
        QDir().mkpath(driveC());
        makeFolders(c.folders);
        TformKavro& w = createWindow();
        parts(w).indexRunner().RebuildIndex();
        if (c.afterBuild) c.afterBuild(*this);
        ui(w).chkFullSearch->setChecked(!c.listed.isEmpty());
        ui(w).txtSearchString->setText(QString::fromLatin1(c.text));
        launcher.clear();
        w.guarded([&] { parts(w).searchPanel().butSearchClick(); });
        QStringList listed;
        for (int i = 0; i < ui(w).lbFolders->count(); ++i)
            listed << ui(w).lbFolders->item(i)->text();
        EXPECT_EQ(listed, c.listed);
        if (!c.listed.isEmpty()) {
            if (c.shell) {
                for (int row = 0; row < ui(w).lbFolders->count(); ++row) {
                    ui(w).lbFolders->setCurrentRow(row);
                    ui(w).OpenDOSbox->trigger();
                }
            } else {
                ui(w).lbFolders->selectAll();
                ui(w).butSelect->click();
            }
        }
        const QString root = c.expectedRoot.isEmpty() ? driveC() : c.expectedRoot;
        QStringList expected;
        for (const QString& below : c.expectedBelow) expected << root + below;
        EXPECT_EQ(launchedFolders(), expected);
        EXPECT_TRUE(boxes.shown.empty());
        destroyWindow();
    }
}

// An index of an older build keeps no table of its own: the window's drive table places it, as
// long as drives.ini, which that table was read from, can still be read.
TEST_F(IndexFolders, AnIndexWithoutItsTableIsPlacedThroughAReadableDriveTable) {
    makeFolders({"Alpha"});
    TformKavro& w = createWindow();
    parts(w).indexRunner().RebuildIndex();
    ASSERT_TRUE(QFile::remove(indexPath() + QStringLiteral(".drives")));
    ui(w).txtSearchString->setText(QStringLiteral("alpha"));
    launcher.clear();
    w.guarded([&] { parts(w).searchPanel().butSearchClick(); });
    EXPECT_EQ(launchedFolders(), QStringList{driveC() + QStringLiteral("/Alpha")});

    const QString table = env.configHome() + QStringLiteral("/Kavro/drives.ini");
    QFile::remove(table);
    ASSERT_TRUE(QDir().mkpath(table));
    launcher.clear();
    boxes.clear();
    w.guarded([&] { parts(w).searchPanel().butSearchClick(); });
    EXPECT_TRUE(launcher.requests.empty());
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown.front().text,
              QStringLiteral("Cannot read %1: it is a folder, so the folders of the drive letters "
                             "are not known.")
                  .arg(table));
    destroyWindow();
}

}  // namespace
}  // namespace kavro::test
