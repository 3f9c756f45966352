// Opening folders: the history, the command lines and the after-step.
#include <gtest/gtest.h>

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QListWidget>
#include <QSignalSpy>
#include <cerrno>

#include "KavroVersion.h"
#include "WindowHarness.h"
#include "settings/SettingsStore.h"

namespace kavro::test {
namespace {

using Kind = MessageBoxes::Kind;
using Buttons = MessageBoxes::Buttons;

// The tests store their settings first and create the window afterwards. A loop over cases also
// destroys the window at the end of each round, so the next one starts from the settings of its
// own case.
class OpenFolderTest : public ::testing::Test, public WindowHarness {
  protected:
    void SetUp() override {
        // Keep the window open after each opening so a test can go on with it.
        setValue(kSectionGeneral, QStringLiteral("CloseFormAfter"), QStringLiteral("0"));
    }
    QStringList storedHistory() {
        QStringList out;
        for (int n = 1; n <= 10; ++n) out << value(kSectionHistory, entryName(n));
        return out;
    }
    // Writes ten values whatever the length of the list: value() gives an empty string past the
    // end, so a list of A and B also blanks entries 3 to 10 and nothing of the previous case is
    // left.
    void storeHistory(const QStringList& list) {
        for (int n = 1; n <= 10; ++n) setValue(kSectionHistory, entryName(n), list.value(n - 1));
    }
};

// The history is compared at its full length of ten, with blanks behind the last folder, so a
// shorter expected list is filled up first.
QStringList padded(QStringList list) {
    while (list.size() < 10) list << QString();
    return list;
}

struct HistoryCase {
    const char* name;
    QStringList before;
    QStringList pSlots;
    QString opened;
    QStringList after;
};

// An opening takes the first occurrence of the folder out and puts the folder in front; a new
// folder pushes entry 10 out of a full list. From A, X, B, X the opening of X gives X, A, B, X, so
// the second X stays. Names are compared exactly: c:\temp is new beside C:\Temp.
TEST_F(OpenFolderTest, HistoryMovesTheFolderToTheFront) {
    const QStringList ten{"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"};
    const HistoryCase cases[] = {
        {"moved from the middle", {"A", "B", "C", "D", "E"}, {}, "D", {"D", "A", "B", "C", "E"}},
        {"new folder drops entry 10",
         ten,
         {},
         "N",
         {"N", "1", "2", "3", "4", "5", "6", "7", "8", "9"}},
        {"entry 10 comes to the front",
         ten,
         {},
         "10",
         {"10", "1", "2", "3", "4", "5", "6", "7", "8", "9"}},
        {"already first", {"A", "B"}, {}, "A", {"A", "B"}},
        {"stored twice: only the first goes", {"A", "X", "B", "X"}, {}, "X", {"X", "A", "B", "X"}},
        {"case counts", {"C:\\Temp"}, {}, "c:\\temp", {"c:\\temp", "C:\\Temp"}},
        {"a P folder is never recorded", {"A", "B"}, {"", "", "C:\\P3"}, "C:\\P3", {"A", "B"}},
    };
    for (const HistoryCase& c : cases) {
        SCOPED_TRACE(c.name);
        storeHistory(c.before);
        // All five slots are written each time, so a P folder from one case cannot keep a later
        // case's folder out of the history.
        for (int n = 1; n <= 5; ++n)
            setValue(kSectionPermanentHistory, entryName(n), c.pSlots.value(n - 1));
        TformKavro& w = createWindow();
        launcher.clear();
        parts(w).opener().OpenFolder(c.opened, false, false);
        // The list in memory and the stored one must agree. The launch is checked apart from them,
        // because a P folder is opened although the history stays as it was.
        EXPECT_EQ(parts(w).opener().history(), padded(c.after));
        EXPECT_EQ(storedHistory(), padded(c.after));
        EXPECT_EQ(launcher.paths(), QStringList{c.opened});
        destroyWindow();
    }
}

TEST_F(OpenFolderTest, AllTenValuesAreWrittenAtEveryOpening) {
    TformKavro& w = createWindow();
    // Erased after the window was created, so the keys counted below come from the opening itself.
    // One folder still makes ten keys, as the blank entries are stored too.
    SettingsStore(iniPath()).EraseSection(kSectionHistory);
    parts(w).opener().OpenFolder(QStringLiteral("C:\\A"), false, false);
    EXPECT_EQ(keys(QStringLiteral("History")).size(), 10);
}

struct CommandCase {
    const char* name;
    bool useFileManager;
    QString fileManager;
    QString path;
    QString commandLine;
    LaunchRequest::Kind kind;
};

// Explorer gets the path in quotes; a file manager gets its own command, a space and the path as
// it stands. The command explorer.exe /n,/e, counts as a file manager here, so C:\Program Files\x
// follows it without quotes.
TEST_F(OpenFolderTest, CommandLinesQuoteThePathForExplorerOnly) {
    const CommandCase cases[] = {
        {"explorer", false, "", "C:\\Program Files\\x", "explorer.exe \"C:\\Program Files\\x\"",
         LaunchRequest::Kind::Explorer},
        {"default file manager", true, "explorer.exe /n,/e,", "C:\\Program Files\\x",
         "explorer.exe /n,/e, C:\\Program Files\\x", LaunchRequest::Kind::FileManager},
        {"own file manager", true, "thunar --daemon", "C:\\a\"b", "thunar --daemon C:\\a\"b",
         LaunchRequest::Kind::FileManager},
        {"quote in the path", false, "", "C:\\a\"b", "explorer.exe \"C:\\a\"b\"",
         LaunchRequest::Kind::Explorer},
    };
    for (const CommandCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The stored value 1 selects the file manager command and 0 selects explorer.exe, whatever
        // the name of the key suggests.
        setValue(kSectionGeneral, QStringLiteral("UseExplorer"),
                 c.useFileManager ? QStringLiteral("1") : QStringLiteral("0"));
        setValue(kSectionGeneral, QStringLiteral("FileManager"), c.fileManager);
        TformKavro& w = createWindow();
        launcher.clear();
        parts(w).opener().OpenFolder(c.path, false, false);
        ASSERT_EQ(launcher.requests.size(), 1u);
        const LaunchRequest& r = launcher.requests.front();
        EXPECT_EQ(r.commandLine, c.commandLine);
        EXPECT_EQ(r.kind, c.kind);
        EXPECT_EQ(r.path, c.path);
        if (c.useFileManager) {
            EXPECT_EQ(r.fileManager, c.fileManager);
        }
        destroyWindow();
    }
    EXPECT_EQ(FolderOpener::shellCommandLine(QStringLiteral("C:\\My Docs")),
              QStringLiteral("command.com /K CD \"C:\\My Docs\""));
}

struct AfterStepCase {
    const char* name;
    bool closeFormAfter;
    bool invert;
    bool moreToFollow;
    bool closes;
};

// The window closes when the setting and invert differ and nothing more is to follow. Setting on
// with invert on keeps it open, setting off with invert on closes it. With more folders to follow
// it stays open, so a batch closes it at most once, at the end.
TEST_F(OpenFolderTest, AfterStepClosesOrActivatesOncePerBatch) {
    const AfterStepCase cases[] = {
        {"close after", true, false, false, true},
        {"stay", false, false, false, false},
        {"close after, inverted", true, true, false, false},
        {"stay, inverted", false, true, false, true},
        {"more to follow", true, false, true, false},
    };
    for (const AfterStepCase& c : cases) {
        SCOPED_TRACE(c.name);
        setValue(kSectionGeneral, QStringLiteral("CloseFormAfter"),
                 c.closeFormAfter ? QStringLiteral("1") : QStringLiteral("0"));
        // With the tray off, closing the window ends the program, so programEnded can be counted
        // as the closing.
        setValue(kSectionGeneral, QStringLiteral("StayInTray"), QStringLiteral("0"));
        TformKavro& w = createWindow();
        w.show();
        QSignalSpy ended(&w, &TformKavro::programEnded);
        parts(w).opener().OpenFolder(QStringLiteral("C:\\A"), c.invert, c.moreToFollow);
        EXPECT_EQ(ended.count(), c.closes ? 1 : 0);
        EXPECT_EQ(w.isVisible(), !c.closes);
        destroyWindow();
    }
}

// Both commands work on the current entry of the list. Without one, the DOSbox command shows an
// error and copying leaves the clipboard as it was.
TEST_F(OpenFolderTest, DosBoxAndClipboardUseTheCurrentEntryOnly) {
    TformKavro& w = createWindow();
    w.show();
    parts(w).resultListMenu().OpenDOSboxClick();
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0],
              (FakeMessageBoxes::Shown{Kind::Error, Buttons::Ok, "Please select a folder first !!!",
                                       "Error"}));
    EXPECT_TRUE(launcher.requests.empty());

    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    parts(w).resultListMenu().CopytoclipboardClick();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("before"));

    parts(w).searchPanel().showEmptyList();
    parts(w).searchPanel().addFolderItem(QStringLiteral("C:\\Work dir"));
    parts(w).searchPanel().addFolderItem(QStringLiteral("C:\\Alpha"));
    // The list is sorted, so C:\Alpha takes row 0 and row 1 is C:\Work dir, although that one was
    // added first.
    ui(w).lbFolders->setCurrentRow(1);
    const QStringList historyBefore = parts(w).opener().history();
    // Drops the error of the first click, so the check for no boxes further down covers only the
    // clicks made with a current entry.
    boxes.clear();
    parts(w).resultListMenu().OpenDOSboxClick();
    ASSERT_EQ(launcher.requests.size(), 1u);
    EXPECT_EQ(launcher.requests[0].kind, LaunchRequest::Kind::Shell);
    EXPECT_EQ(launcher.requests[0].commandLine,
              QStringLiteral("command.com /K CD \"C:\\Work dir\""));
    EXPECT_EQ(launcher.requests[0].path, QStringLiteral("C:\\Work dir"));
    parts(w).resultListMenu().CopytoclipboardClick();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("C:\\Work dir"));
    // Starting a shell in a folder does not count as opening the folder, so the history is the
    // same as before the click.
    EXPECT_EQ(parts(w).opener().history(), historyBefore);
    EXPECT_TRUE(boxes.shown.empty());
    EXPECT_TRUE(w.isVisible());
}

TEST_F(OpenFolderTest, DosBoxOnAMissingDriveReportsAndStartsNothing) {
    TformKavro& w = createWindow();
    parts(w).searchPanel().showEmptyList();
    parts(w).searchPanel().addFolderItem(QStringLiteral("Q:\\Gone"));
    ui(w).lbFolders->setCurrentRow(0);
    // The click runs through guarded(), and the box bears the program's name and version as its
    // title, unlike the Error title used for a missing selection. The launcher gets no request.
    w.guarded([&] { parts(w).resultListMenu().OpenDOSboxClick(); });
    EXPECT_TRUE(launcher.requests.empty());
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0], (FakeMessageBoxes::Shown{Kind::Error, Buttons::Ok, "File not found.",
                                                       "Kavro v" KAVRO_VERSION}));
}

// A program that could not be started is named in one error box, with the folder; the history
// move and the after-step happen as for any opening.
TEST_F(OpenFolderTest, ALaunchThatStartsNothingIsReported) {
    // Replaces the 0 from SetUp(). With the tray off as well, the after-step shows as one
    // programEnded signal.
    setValue(kSectionGeneral, QStringLiteral("CloseFormAfter"), QStringLiteral("1"));
    setValue(kSectionGeneral, QStringLiteral("StayInTray"), QStringLiteral("0"));
    TformKavro& w = createWindow();
    w.show();
    QSignalSpy ended(&w, &TformKavro::programEnded);
    // Sets what the launcher answers. The box takes the program name from this result, not from
    // the settings, and words ENOENT as File not found.
    launcher.outcome = {LaunchResult::Status::ProgramNotStarted, QStringLiteral("thunar"), ENOENT};
    parts(w).opener().OpenFolder(QStringLiteral("C:\\Data"), false, false);
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0],
              (FakeMessageBoxes::Shown{
                  Kind::Error, Buttons::Ok,
                  "Cannot start \"thunar\" for the folder \"C:\\Data\": File not found", "Error"}));
    EXPECT_EQ(parts(w).opener().history().first(), QStringLiteral("C:\\Data"));
    EXPECT_EQ(storedHistory().first(), QStringLiteral("C:\\Data"));
    EXPECT_EQ(ended.count(), 1);
}

// Here the launcher does get a request and reports the folder itself, unlike a missing drive,
// where nothing is requested. The message names the folder and not the terminal program given in
// the result.
TEST_F(OpenFolderTest, DosBoxOnAFolderDeletedSinceNamesTheFolder) {
    TformKavro& w = createWindow();
    parts(w).searchPanel().showEmptyList();
    parts(w).searchPanel().addFolderItem(QStringLiteral("C:\\Gone"));
    ui(w).lbFolders->setCurrentRow(0);
    launcher.outcome = {LaunchResult::Status::FolderNotEntered, QStringLiteral("/usr/bin/xterm"),
                        ENOENT};
    w.guarded([&] { parts(w).resultListMenu().OpenDOSboxClick(); });
    ASSERT_EQ(launcher.requests.size(), 1u);
    EXPECT_EQ(boxes.texts(),
              QStringList{"Cannot open a terminal in the folder \"C:\\Gone\": File not found"});
}

// A failed write does not undo the change in memory, so C:\New stays at the front of this window's
// history.
TEST_F(OpenFolderTest, AFailedHistoryWriteIsReportedAndKeepsTheNewOrder) {
    TformKavro& w = createWindow();
    // A settings file that cannot be written: a folder stands in its place.
    ASSERT_TRUE(QFile::remove(iniPath()));
    // The file has to be gone first, because mkpath() cannot make a folder where a file stands.
    ASSERT_TRUE(QDir().mkpath(iniPath()));
    w.guarded([&] { parts(w).opener().OpenFolder(QStringLiteral("C:\\New"), false, false); });
    EXPECT_EQ(parts(w).opener().history().first(), QStringLiteral("C:\\New"));
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].title, QStringLiteral("Kavro v" KAVRO_VERSION));
    EXPECT_TRUE(boxes.shown[0].text.endsWith(QLatin1Char('.')));
}

}  // namespace
}  // namespace kavro::test
