// The Rebuild button and the status box.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <thread>

#include "KavroVersion.h"
#include "WindowHarness.h"
#include "index/BuildHooks.h"
#include "settings/SettingsStore.h"

namespace kavro::test {
namespace {

using Kind = MessageBoxes::Kind;
using Buttons = MessageBoxes::Buttons;
using Shown = FakeMessageBoxes::Shown;

// The box that ends a successful build. When folders were skipped, their count follows on a second
// line of the same box.
const Shown kRebuilt{Kind::Information, Buttons::Ok, "DataFile has been rebuilt", "Information"};

class Rebuild : public ::testing::Test, public WindowHarness {};

TEST_F(Rebuild, RebuildReportsAndHidesTheStatusBox) {
    makeFolders({"Work", "Work/Temp"});
    TformKavro& w = createWindow();
    w.show();
    // Starts as true, so the check below passes only if the box really was shown and the status
    // box was hidden by then.
    bool statusShownAtReport = true;
    boxes.onShow = [&](const Shown&) { statusShownAtReport = ui(w).GroupBox1->isVisible(); };
    ui(w).butRebuild->click();
    EXPECT_EQ(boxes.shown, std::vector<Shown>{kRebuilt});
    EXPECT_FALSE(statusShownAtReport);
    EXPECT_TRUE(ui(w).GroupBox1->isHidden());
    EXPECT_FALSE(parts(w).indexRunner().building());
    EXPECT_TRUE(QFile::exists(indexPath()));
    EXPECT_TRUE(ui(w).txtSearchString->hasFocus());
}

TEST_F(Rebuild, AMissingDriveIsReportedDuringTheBuildAndDroppedForTheRun) {
    // Drive Q is missing and C exists, so the build reports Q, goes on with C, and the setting in
    // memory shrinks from "QC" to "C".
    setValue(kSectionGeneral, QStringLiteral("Drives"), QStringLiteral("QC"));
    TformKavro& w = createWindow();
    w.show();
    bool statusShown = false;
    bool building = false;
    boxes.onShow = [&](const Shown& box) {
        // Only the error box is looked at. The final information box comes after the status box is
        // hidden and would overwrite both flags.
        if (box.kind != Kind::Error) return;
        statusShown = ui(w).GroupBox1->isVisible();
        building = parts(w).indexRunner().building();
        // A close request from the window manager waits until the build has ended.
        w.close();
    };
    ui(w).butRebuild->click();
    ASSERT_EQ(boxes.shown.size(), 2u);
    EXPECT_EQ(boxes.shown[0],
              (Shown{Kind::Error, Buttons::Ok,
                     "Drive \"Q:\" does not exist, removed from Kavro.ini", "Error"}));
    EXPECT_EQ(boxes.shown[1], kRebuilt);
    EXPECT_TRUE(statusShown);
    EXPECT_TRUE(building);
    // The close request made inside the error box has not hidden the window.
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(w.settings().Drives, QStringLiteral("C"));
    // The store keeps the letter; the next run reports the drive again.
    EXPECT_EQ(value(kSectionGeneral, QStringLiteral("Drives")), QStringLiteral("QC"));
}

TEST_F(Rebuild, AFailedBuildStillDropsTheMissingDrivesItReported) {
    setValue(kSectionGeneral, QStringLiteral("Drives"), QStringLiteral("QC"));
    makeFolders({"Work"});
    // The file may hold drive C's root record but not its first folder.
    BuildHooks hooks;
    hooks.maxIndexBytes = 12;
    KavroServices s = services();
    // The services hold only the address of the hooks, so hooks is declared before the window and
    // outlives it.
    s.buildHooks = &hooks;
    TformKavro w(s);
    // The build is started without the button, and guarded() takes the button handler's place: the
    // failure arrives as the second box, titled with the program's version.
    w.guarded([&] { parts(w).indexRunner().RebuildIndex(); });
    ASSERT_EQ(boxes.shown.size(), 2u);
    EXPECT_EQ(boxes.shown[0].text,
              QStringLiteral("Drive \"Q:\" does not exist, removed from Kavro.ini"));
    EXPECT_EQ(boxes.shown[1].title, QStringLiteral("Kavro v" KAVRO_VERSION));
    // Q is not tried again in this run.
    EXPECT_EQ(w.settings().Drives, QStringLiteral("C"));
}

TEST_F(Rebuild, UnreadableFoldersAreCountedOnALineOfTheirOwn) {
    makeFolders({"Open", "Locked/Inside", "Sealed"});
    // Folders that the walk lists but cannot enter, whoever runs the test.
    BuildHooks hooks;
    // Takes the place of the walk's folder opening and keeps its convention: a negative errno
    // value for a failure, otherwise whatever openSubFolder() returns. Locked and Sealed fail,
    // which makes the count 2; Inside is not counted, because its parent is never entered.
    hooks.openFolder = [](int dirFd, const char* name) {
        const std::string n(name);
        return n == "Locked" || n == "Sealed" ? -EACCES : openSubFolder(dirFd, name);
    };
    KavroServices s = services();
    s.buildHooks = &hooks;
    TformKavro w(s);
    ui(w).butRebuild->click();
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text,
              QStringLiteral(
                  "DataFile has been rebuilt\n2 folder(s) could not be read and were skipped"));

    // A clean build says nothing more.
    boxes.clear();
    // A second window on fresh services, without the failing hook, walks the same folders and gets
    // the plain message.
    TformKavro clean(services());
    ui(clean).butRebuild->click();
    EXPECT_EQ(boxes.shown, std::vector<Shown>{kRebuilt});
}

TEST_F(Rebuild, TheStatusLabelsFollowTheBuildWhileItRuns) {
    makeFolders({"Slow"});
    // The walk waits in front of Slow until this thread has shown the drive and the folder, so
    // the labels must be refreshed while the build is still running.
    std::atomic<bool> shown{false};
    // Both flags are atomic because the walk and the window's timer use them from different
    // threads.
    std::atomic<bool> seenInTime{false};
    BuildHooks hooks;
    hooks.openFolder = [&](int dirFd, const char* name) {
        if (std::string(name) == "Slow") {
            // Waits at most 300 times 10 ms, about 3 seconds, so labels that are not refreshed
            // make the test fail instead of hang.
            for (int i = 0; i < 300 && !shown; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            // Tells a wait that ended because the labels were seen from one that ran out of time.
            seenInTime = shown.load();
        }
        return openSubFolder(dirFd, name);
    };
    KavroServices s = services();
    s.buildHooks = &hooks;
    TformKavro w(s);
    w.show();
    QTimer watcher;
    // The timer can fire during click() only if events are processed while the build runs. At that
    // moment the walk stands in front of Slow, so the labels name its drive, C:, and its parent
    // folder, C:\.
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        if (ui(w).GroupBox1->isVisible() && ui(w).Label4->text() == QStringLiteral("C:") &&
            ui(w).Label5->text() == QStringLiteral("C:\\"))
            shown = true;
    });
    watcher.start(5);
    ui(w).butRebuild->click();
    EXPECT_TRUE(seenInTime);
    // The drive letter is not part of this text; it stands in Label4, hence the blank at the end.
    EXPECT_EQ(ui(w).Label3->text(), QStringLiteral("Now building structure for drive: "));
    EXPECT_EQ(boxes.shown, std::vector<Shown>{kRebuilt});
}

TEST_F(Rebuild, AFailedBuildIsReportedAndTheWindowGoesOn) {
    // The index cannot be written to a folder that does not exist, so the build fails without a
    // hook.
    setValue(kSectionGeneral, QStringLiteral("DataPath"), QStringLiteral("C:\\no such folder\\"));
    TformKavro& w = createWindow();
    ui(w).butRebuild->click();
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].title, QStringLiteral("Kavro v" KAVRO_VERSION));
    EXPECT_EQ(boxes.shown[0].kind, Kind::Error);
    // Only the closing full stop is checked, not the wording of the error.
    EXPECT_TRUE(boxes.shown[0].text.endsWith(QLatin1Char('.')));
    // A failure has to clean up as a success does: status box hidden, no build running, window
    // enabled again.
    EXPECT_TRUE(ui(w).GroupBox1->isHidden());
    EXPECT_FALSE(parts(w).indexRunner().building());
    EXPECT_TRUE(w.isEnabled());
}

}  // namespace
}  // namespace kavro::test
