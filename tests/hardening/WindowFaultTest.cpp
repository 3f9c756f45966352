// Faults injected under the running main window: a full disk and an unwritable data folder
// while the Rebuild button writes the index, a settings file that stops taking writes while the
// program runs, and folders that vanish or refuse entry during the walk. Each is checked as the
// user meets it: the box that is shown, what is on disk afterwards, and that the program goes on.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <cerrno>
#include <filesystem>
#include <functional>

#include "FullDisk.h"
#include "WindowKit.h"
#include "components/PathDisplay.h"
#include "index/IndexError.h"
#include "index/IndexFile.h"
#include "settings/SettingsStore.h"
#include "window/AppInfo.h"

namespace kavro::test {
namespace {

using Kind = MessageBoxes::Kind;
using Buttons = MessageBoxes::Buttons;
using Answer = MessageBoxes::Answer;

// The general error report as the fake records it.
FakeMessageBoxes::Shown errorReport(const char* text) {
    return {Kind::Error, Buttons::Ok, QString::fromUtf8(text), kApplicationTitle};
}

// The index from an earlier build: drive C with the one folder Old.
std::string previousIndex() {
    std::string bytes;
    appendRecord(bytes, "C:\\", -1);
    appendRecord(bytes, "Old", 0);
    return bytes;
}

QStringList entriesOf(const QString& dir) {
    return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                               QDir::NoDotAndDotDot);
}

class WindowFaults : public ::testing::Test, public KitHarness {
  protected:
    // Types a search text and presses Search, as the user does.
    void search(const QString& text) {
        ui(w()).txtSearchString->setText(text);
        ui(w()).butSearch->click();
    }

    // The window still works on the index that is there: "old" finds C:\Old and opens it.
    void expectPreviousIndexStillServes() {
        boxes.clear();
        launcher.clear();
        search(QStringLiteral("old"));
        EXPECT_EQ(launcher.paths(), QStringList{QStringLiteral("C:\\Old")})
            << boxes.texts().join("|").toStdString();
    }
};

// Disk full while the Rebuild button writes the index: the general error report says so, the
// old index stays byte for byte, no temporary file is left, and the status box is gone.
TEST_F(WindowFaults, DiskFullDuringRebuildKeepsThePreviousIndex) {
    // Enough folders with long names that the new index outgrows a 64 KiB filesystem.
    QStringList folders;
    for (int i = 0; i < 400; ++i)
        folders << QStringLiteral("%1-").arg(i, 3, 10, QLatin1Char('0')) +
                       QString(200, QLatin1Char('n'));
    makeFolders(folders);

    struct Way {
        const char* label;
        std::function<bool()> arrange;  // false: this way is not possible here
    };
    const Way ways[] = {
        {"output that fails after 20 bytes",
         [this] {
             hooks.makeOutput = [](int) { return std::make_unique<FullDisk>(20); };
             return true;
         }},
        {"data folder on a 64 KiB tmpfs",
         [this] {
             hooks = BuildHooks{};
             return mountTmpfs(dataDir(), "64k");
         }},
    };
    int tried = 0;
    for (const Way& way : ways) {
        SCOPED_TRACE(way.label);
        if (!way.arrange()) {
            std::printf("[  NOTE    ] %s: skipped, this process may not mount\n", way.label);
            continue;
        }
        ++tried;
        writeIndex(previousIndex());
        TformKavro& win = start();
        boxes.clear();
        ui(win).butRebuild->click();
        EXPECT_EQ(boxes.shown, std::vector<FakeMessageBoxes::Shown>{errorReport("Disk full.")});
        EXPECT_EQ(readFile(indexPath()).toStdString(), previousIndex());
        EXPECT_EQ(entriesOf(dataDir()), QStringList{QStringLiteral("Kavro.dat")});
        EXPECT_TRUE(ui(win).GroupBox1->isHidden());
        EXPECT_FALSE(parts(win).indexRunner().building());
        expectPreviousIndexStillServes();
        stop();
    }
    EXPECT_GT(tried, 0);
}

// A data folder that takes no new file: the user reads why, and the old index is untouched.
TEST_F(WindowFaults, UnwritableDataFolderIsReportedAndTheIndexKept) {
    makeFolders({QStringLiteral("New")});
    struct Way {
        const char* label;
        std::function<bool()> arrange;
        const char* report;
        const char* searchAsks;  // the search's question before the rebuild fails
    };
    const Way ways[] = {
        {"data folder that does not exist",
         [this] {
             setValue(kSectionGeneral, QStringLiteral("DataPath"),
                      dataDir() + QStringLiteral("gone/"));
             return true;
         },
         "File not found.", "Kavro.dat does not exist, create it"},
        {"read-only data folder",
         [this] {
             setValue(kSectionGeneral, QStringLiteral("DataPath"), dataDir());
             // Without root, file modes stand in for the read-only mount: neither the
             // folder nor the index in it takes writes.
             if (::geteuid() != 0)
                 return QFile::setPermissions(indexPath(), QFile::ReadOwner) &&
                        QFile::setPermissions(dataDir(), QFile::ReadOwner | QFile::ExeOwner);
             return bindReadOnly(dataDir());
         },
         "File access denied.", "Folder NOT found, rebuild structure"},
    };
    int tried = 0;
    for (const Way& way : ways) {
        SCOPED_TRACE(way.label);
        unmountAll();
        writeIndex(previousIndex());
        if (!way.arrange()) {
            std::printf("[  NOTE    ] %s: skipped, this process may not mount\n", way.label);
            continue;
        }
        ++tried;
        TformKavro& win = start();
        boxes.clear();
        ui(win).butRebuild->click();
        EXPECT_EQ(boxes.shown, std::vector<FakeMessageBoxes::Shown>{errorReport(way.report)});
        EXPECT_EQ(readFile(indexPath()).toStdString(), previousIndex());
        EXPECT_EQ(entriesOf(dataDir()), QStringList{QStringLiteral("Kavro.dat")});
        EXPECT_FALSE(QFileInfo::exists(dataDir() + QStringLiteral("gone")));
        EXPECT_TRUE(ui(win).GroupBox1->isHidden());
        // The search offers to build the missing index, or reads the read-only one and offers
        // the rebuild when it finds nothing, and reports the same failure.
        boxes.clear();
        boxes.script({Answer::Yes});
        search(QStringLiteral("new"));
        EXPECT_EQ(boxes.texts(),
                  (QStringList{QString::fromUtf8(way.searchAsks), QString::fromUtf8(way.report)}));
        EXPECT_TRUE(launcher.requests.empty());
        stop();
        QFile::setPermissions(dataDir(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QFile::setPermissions(indexPath(), QFile::ReadOwner | QFile::WriteOwner);
    }
    EXPECT_GT(tried, 0);
}

// The settings file stops taking writes while the program runs. Every operation that writes
// reports the value it failed on, ends at that write (memory keeps what it had changed before
// it), the file keeps its bytes, and once the file takes writes again the program carries on
// from its memory.
TEST_F(WindowFaults, SettingsFileThatStopsTakingWrites) {
    struct Way {
        const char* label;
        std::function<bool()> block;
        std::function<void()> unblock;
    };
    QByteArray saved;
    const Way ways[] = {
        {"folder in place of the file",
         [&] {
             saved = readFile(iniPath());
             return QFile::remove(iniPath()) && QDir().mkdir(iniPath());
         },
         [&] {
             QDir().rmdir(iniPath());
             writeFile(iniPath(), saved);
         }},
        {"file bound read-only", [&] { return bindReadOnly(iniPath()); }, [&] { unmountAll(); }},
    };
    int tried = 0;
    for (const Way& way : ways) {
        SCOPED_TRACE(way.label);
        QFile::remove(iniPath());
        launcher.clear();
        // A first start writes the defaults; then some quick-access content.
        start();
        stop();
        setValue(kSectionHistory, entryName(1), QStringLiteral("C:\\Old1"));
        setValue(kSectionPermanentHistory, entryName(1), QStringLiteral("C:\\P1"));
        setValue(kSectionSbutton, entryName(1), QStringLiteral("abc"));
        TformKavro& win = start();
        const QByteArray before = readFile(iniPath());
        const QString configDir = QFileInfo(iniPath()).path();
        const QStringList filesBefore = entriesOf(configDir);
        if (!way.block()) {
            std::printf("[  NOTE    ] %s: skipped, this process may not mount\n", way.label);
            continue;
        }
        ++tried;

        struct Step {
            const char* label;
            std::function<void()> act;
            const char* report;
            std::function<void()> check;  // memory and display after the failure
        };
        const Step steps[] = {
            {"open a folder typed as a path", [&] { search(QStringLiteral("c:\\new")); },
             "Failed to set data for 'Entry1'.",
             [&] {
                 // The history in memory keeps the new order; nothing was launched.
                 EXPECT_EQ(parts(win).opener().history().mid(0, 2),
                           (QStringList{QStringLiteral("c:\\new"), QStringLiteral("C:\\Old1")}));
                 EXPECT_TRUE(launcher.requests.empty());
             }},
            {"clear the history",
             [&] {
                 boxes.script({Answer::Yes});
                 ui(win).butClearHistory->click();
             },
             "Failed to set data for 'Entry1'.",
             [&] { EXPECT_EQ(parts(win).opener().history().first(), QStringLiteral("c:\\new")); }},
            {"assign P2 from the result list",
             [&] {
                 parts(win).searchPanel().showEmptyList();
                 parts(win).searchPanel().addFolderItem(QStringLiteral("C:\\Listed"));
                 ui(win).lbFolders->setCurrentRow(0);
                 ui(win).AssignasP[2]->trigger();
             },
             "Failed to set data for 'Entry2'.",
             [&] {
                 EXPECT_EQ(parts(win).pButtons().entries()[1], QStringLiteral("C:\\Listed"));
                 EXPECT_TRUE(ui(win).butP2->isEnabled());
                 EXPECT_EQ(ui(win).butP2->toolTip(), displayPath(QStringLiteral("C:\\Listed")));
             }},
            {"clear P1",
             [&] {
                 boxes.script({Answer::Yes});
                 ui(win).ClearP1[1]->trigger();
             },
             "Failed to set data for 'Entry1'.",
             [&] {
                 EXPECT_EQ(parts(win).pButtons().entries()[0], QString());
                 // The emptied slot's button was not refreshed; pressing it opens nothing.
                 ui(win).butP1->click();
                 EXPECT_TRUE(launcher.requests.empty());
             }},
            {"assign S9 from the search edit",
             [&] {
                 ui(win).txtSearchString->setText(QStringLiteral("xyz"));
                 QAction* assignS9 =
                     ui(win).PopupMenu5->findChild<QAction*>(QStringLiteral("AssignasS91"));
                 ASSERT_NE(assignS9, nullptr);
                 assignS9->trigger();
             },
             "Failed to set data for 'Entry1'.",
             [&] {
                 EXPECT_EQ(parts(win).sButtons().entries()[1], QStringLiteral("xyz"));
                 EXPECT_TRUE(ui(win).butS9->isEnabled());
             }},
            {"add the listed folder to M6",
             [&] {
                 ui(win).lbFolders->item(0)->setSelected(true);
                 ui(win).AddtoM6->trigger();
             },
             "Failed to set data for 'Entry1'.", [&] { EXPECT_FALSE(ui(win).butM6->isEnabled()); }},
        };
        for (const Step& step : steps) {
            SCOPED_TRACE(step.label);
            boxes.clear();
            step.act();
            ASSERT_FALSE(boxes.shown.empty());
            EXPECT_EQ(boxes.shown.back(), errorReport(step.report));
            step.check();
            EXPECT_TRUE(win.isEnabled());
        }
        if (QFileInfo(iniPath()).isDir()) {
            EXPECT_TRUE(entriesOf(iniPath()).isEmpty()) << "something was written into the folder";
        }
        way.unblock();
        EXPECT_EQ(readFile(iniPath()), before) << "a failed write changed the file";
        EXPECT_EQ(entriesOf(configDir), filesBefore) << "files were left beside the settings";
        EXPECT_FALSE(QFileInfo::exists(iniPath() + QStringLiteral(".damaged")));

        // The file takes writes again: the next opening stores the history that memory holds.
        boxes.clear();
        search(QStringLiteral("c:\\after"));
        EXPECT_EQ(launcher.paths(), QStringList{QStringLiteral("c:\\after")});
        EXPECT_EQ(value(kSectionHistory, entryName(1)), QStringLiteral("c:\\after"));
        EXPECT_EQ(value(kSectionHistory, entryName(2)), QStringLiteral("c:\\new"));
        EXPECT_EQ(value(kSectionHistory, entryName(3)), QStringLiteral("C:\\Old1"));
        EXPECT_EQ(value(kSectionPermanentHistory, entryName(2)), QString());

        // The real exit cannot store the positions: it says so, and the program still ends.
        const QByteArray atExit = readFile(iniPath());
        ASSERT_TRUE(way.block());
        bool ended = false;
        QObject::connect(&win, &TformKavro::programEnded, [&ended] { ended = true; });
        boxes.clear();
        ui(win).butClose->click();
        EXPECT_EQ(boxes.shown, std::vector<FakeMessageBoxes::Shown>{
                                   errorReport("Failed to set data for 'LeftPos'.")});
        EXPECT_TRUE(ended);
        way.unblock();
        EXPECT_EQ(readFile(iniPath()), atExit);
        stop();
    }
    EXPECT_GT(tried, 0);
}

// Folders that vanish during the walk or cannot be entered are recorded, their contents skipped,
// and the Rebuild button's box counts them; a clean build after them says nothing of the kind.
TEST_F(WindowFaults, FoldersThatVanishOrRefuseEntryAreCountedAfterTheRebuild) {
    makeFolders({QStringLiteral("a/locked/inside"), QStringLiteral("a/vanishing/inside"),
                 QStringLiteral("a/after"), QStringLiteral("b")});
    const QString vanishing = driveC() + QStringLiteral("/a/vanishing");
    // Permission bits do not stop root, so the refusal and the vanishing come through the seam.
    hooks.openFolder = [vanishing](int dirFd, const char* name) {
        if (std::string(name) == "locked") return -EACCES;
        if (std::string(name) == "vanishing")
            std::filesystem::remove_all(QFile::encodeName(vanishing).toStdString());
        return openSubFolder(dirFd, name);
    };
    TformKavro& win = start();
    ui(win).butRebuild->click();
    EXPECT_EQ(boxes.texts(),
              QStringList{QStringLiteral(
                  "DataFile has been rebuilt\n2 folder(s) could not be read and were skipped")});
    // The recorded folders are found; what lay inside them is not.
    boxes.clear();
    search(QStringLiteral("after"));
    EXPECT_EQ(launcher.paths(), QStringList{QStringLiteral("C:\\a\\after")});
    launcher.clear();
    search(QStringLiteral("locked"));
    EXPECT_EQ(launcher.paths(), QStringList{QStringLiteral("C:\\a\\locked")});
    boxes.clear();
    boxes.script({Answer::No});
    search(QStringLiteral("inside"));
    EXPECT_EQ(boxes.texts(), QStringList{QStringLiteral("Folder NOT found, rebuild structure")});

    hooks.openFolder = nullptr;
    boxes.clear();
    ui(win).butRebuild->click();
    EXPECT_EQ(boxes.texts(), QStringList{QStringLiteral("DataFile has been rebuilt")});
}

}  // namespace
}  // namespace kavro::test

namespace kavro::test {
namespace {

// The start-up cannot read or write the settings file as it should: a folder stands where the
// file should be (the repair of missing entries fails), or a General value has another type (the
// reading stops at it). The window still comes up whole, and every operation afterwards works
// or reports, and never crashes or writes the index outside the data folder.
TEST_F(WindowFaults, StartUpThatFailsOnTheSettingsLeavesAWorkingWindow) {
    makeFolders({QStringLiteral("Work")});
    struct Way {
        const char* label;
        std::function<void()> arrange;
        const char* startReport;
        bool writable;
    };
    const Way ways[] = {
        {"folder in place of the file", [this] { QDir().mkpath(iniPath()); },
         "Failed to set data for 'Entry1'.", false},
        {"General value of another type",
         [this] {
             QDir().mkpath(QFileInfo(iniPath()).path());
             writeFile(iniPath(),
                       "[General]\nLeftPos=@Rect(1 2 3 4)\n[History]\nEntry1=C:\\\\h1\n");
         },
         "Invalid data type for 'LeftPos'.", true},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.label);
        QDir(iniPath()).removeRecursively();
        QFile::remove(iniPath());
        QFile::remove(indexPath());
        launcher.clear();
        boxes.clear();
        way.arrange();
        const QString cwdIndex = QDir::currentPath() + QStringLiteral("/Kavro.dat");
        ASSERT_FALSE(QFileInfo::exists(cwdIndex));
        TformKavro& win = start();
        EXPECT_EQ(boxes.texts(), QStringList{QString::fromUtf8(way.startReport)});
        EXPECT_EQ(parts(win).opener().history().size(), 10);
        EXPECT_EQ(parts(win).pButtons().entries().size(), 5);
        EXPECT_EQ(parts(win).sButtons().entries().size(), 3);

        // Open a typed path, clear the history, assign P3 and S0, show the history menu, and
        // search the index, building it first.
        search(QStringLiteral("c:\\typed"));
        boxes.script({Answer::Yes});
        ui(win).butClearHistory->click();
        parts(win).searchPanel().showEmptyList();
        parts(win).searchPanel().addFolderItem(QStringLiteral("C:\\Listed"));
        ui(win).lbFolders->setCurrentRow(0);
        ui(win).AssignasP[3]->trigger();
        ui(win).txtSearchString->setText(QStringLiteral("abc"));
        ui(win).PopupMenu5->findChild<QAction*>(QStringLiteral("AssignasS01"))->trigger();
        ui(win).Button6->click();
        boxes.script({Answer::Yes});
        search(QStringLiteral("work"));
        EXPECT_FALSE(QFileInfo::exists(cwdIndex)) << "the index was written to the current folder";
        QFile::remove(cwdIndex);
        if (way.writable) {
            EXPECT_EQ(launcher.paths(),
                      (QStringList{QStringLiteral("c:\\typed"), QStringLiteral("C:\\Work")}));
            EXPECT_EQ(parts(win).pButtons().entries()[2], QStringLiteral("C:\\Listed"));
            EXPECT_EQ(value(kSectionPermanentHistory, entryName(3)), QStringLiteral("C:\\Listed"));
        }
        std::printf("[  BOXES   ] %s: %s\n", way.label, qPrintable(boxes.texts().join(" | ")));
        stop();
    }
}

}  // namespace
}  // namespace kavro::test
