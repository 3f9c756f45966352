// The Search button: every outcome, its message and what the window shows afterwards.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include "WindowHarness.h"
#include "index/IndexFile.h"
#include "settings/SettingsStore.h"

namespace kavro::test {
namespace {

using Kind = MessageBoxes::Kind;
using Buttons = MessageBoxes::Buttons;
using Answer = MessageBoxes::Answer;
using Shown = FakeMessageBoxes::Shown;

// The expected boxes are kept as whole values, so comparing boxes.shown with a vector of them
// checks kind, buttons, text and title at once, and also the order and number of the messages.
const Shown kCreateIndex{Kind::Confirm, Buttons::YesNoCancel, "Kavro.dat does not exist, create it",
                         "Confirm"};
const Shown kOfferRebuild{Kind::Confirm, Buttons::YesNo, "Folder NOT found, rebuild structure",
                          "Confirm"};
const Shown kNotFound{Kind::Error, Buttons::Ok, "Folder NOT found, sorry", "Error"};
const Shown kTerminated{Kind::Information, Buttons::Ok, "You terminated the session",
                        "Information"};
const Shown kTooMany{Kind::Information, Buttons::Ok, "To many folders found, try again!",
                     "Information"};
const Shown kEmptyText{Kind::Warning, Buttons::Ok, "You MUST specify a search string!", "Warning"};

class Search : public ::testing::Test, public WindowHarness {
  protected:
    void SetUp() override {
        makeFolders({"Temp", "Templates", "Work/TEMP", "Work/temporary", "Projects/Alpha",
                     "Projects/Beta", "Projects/Beta/Temp"});
        setValue(kSectionGeneral, QStringLiteral("CloseFormAfter"), QStringLiteral("0"));
    }
    // Creates the window and builds the index of drive C through it.
    TformKavro& windowWithIndex() {
        TformKavro& w = createWindow();
        parts(w).indexRunner().RebuildIndex();
        return w;
    }
    void search(TformKavro& w, const QString& text) {
        ui(w).txtSearchString->setText(text);
        boxes.clear();
        launcher.clear();
        w.guarded([&] { parts(w).searchPanel().butSearchClick(); });
    }
    static QStringList listed(TformKavro& w) {
        QStringList out;
        for (int i = 0; i < ui(w).lbFolders->count(); ++i) out << ui(w).lbFolders->item(i)->text();
        return out;
    }
};

struct ListCase {
    const char* text;
    bool fullSearch;
    QStringList paths;  // in shown order
    const char* label;
};

// Covers the outcome where the list opens. Without full search "temp" keeps the three folders of
// exactly that name; with it, Templates and temporary join them and make five. Full search lists
// even a single hit, as "alpha" shows, where the plain search would open it at once.
TEST_F(Search, SeveralHitsAreListedSortedWithTheirCount) {
    const ListCase cases[] = {
        // Exact names hide the names that merely contain the text.
        {"temp",
         false,
         {"C:\\Projects\\Beta\\Temp", "C:\\Temp", "C:\\Work\\TEMP"},
         "  3 folder(s) found"},
        {"temp",
         true,
         {"C:\\Projects\\Beta\\Temp", "C:\\Temp", "C:\\Templates", "C:\\Work\\TEMP",
          "C:\\Work\\temporary"},
         "  5 folder(s) found"},
        {"alpha", true, {"C:\\Projects\\Alpha"}, "  1 folder(s) found"},
        // A single backslash is the name of the drive roots only.
        {"\\", true, {"C:\\"}, "  1 folder(s) found"},
    };
    for (const ListCase& c : cases) {
        SCOPED_TRACE(c.text + std::string(c.fullSearch ? " full" : ""));
        TformKavro& w = windowWithIndex();
        // The list and its label can only be judged by isHidden here because the search itself has
        // to unhide them; both start hidden.
        w.show();
        ui(w).chkFullSearch->setChecked(c.fullSearch);
        search(w, QString::fromLatin1(c.text));
        EXPECT_TRUE(boxes.shown.empty());
        EXPECT_TRUE(launcher.requests.empty());
        EXPECT_EQ(listed(w), c.paths);
        EXPECT_FALSE(ui(w).lbFolders->isHidden());
        EXPECT_FALSE(ui(w).Label2->isHidden());
        EXPECT_EQ(ui(w).Label2->text(), QString::fromLatin1(c.label));
        // A listing needs room, so the window must have grown to the large width and the expanded
        // height.
        EXPECT_EQ(w.outerWidth(), TformKavro::LargeWidth);
        EXPECT_EQ(w.outerHeight(), TformKavro::ExpandedHeight);
        // The list allows several selected rows, so three checks are needed: the first row is
        // selected, nothing else is, and the current row agrees with the selection.
        EXPECT_TRUE(ui(w).lbFolders->item(0)->isSelected());
        EXPECT_EQ(ui(w).lbFolders->selectedItems().size(), 1);
        EXPECT_EQ(ui(w).lbFolders->currentRow(), 0);
        destroyWindow();
    }
}

struct OpenCase {
    const char* text;
    const char* opened;
};

TEST_F(Search, ASingleHitOpensAtOnceAndLeavesTheWindowAsItWas) {
    const OpenCase cases[] = {
        {"alpha", "C:\\Projects\\Alpha"},
        {"lph", "C:\\Projects\\Alpha"},
        {"\\", "C:\\"},
        // Typed with a colon: opened as it stands, without a search.
        {"d:\\temp", "d:\\temp"},
    };
    for (const OpenCase& c : cases) {
        SCOPED_TRACE(c.text);
        TformKavro& w = windowWithIndex();
        w.setOuterSize(TformKavro::SmallWidth, TformKavro::CompactHeight);
        search(w, QString::fromLatin1(c.text));
        EXPECT_TRUE(boxes.shown.empty());
        EXPECT_EQ(launcher.paths(), QStringList{QString::fromLatin1(c.opened)});
        EXPECT_EQ(parts(w).opener().history().first(), QString::fromLatin1(c.opened));
        EXPECT_TRUE(ui(w).lbFolders->isHidden());
        EXPECT_EQ(w.outerWidth(), TformKavro::SmallWidth);
        EXPECT_EQ(w.outerHeight(), TformKavro::CompactHeight);
        destroyWindow();
    }
}

TEST_F(Search, ATypedPathNeitherReadsNorCreatesTheIndex) {
    // No index is built here, so a search that looked for one would bring up the question about
    // creating it.
    TformKavro& w = createWindow();
    search(w, QStringLiteral("c:\\windows"));
    EXPECT_TRUE(boxes.shown.empty());
    EXPECT_EQ(launcher.paths(), QStringList{"c:\\windows"});
    EXPECT_FALSE(QFile::exists(indexPath()));
}

// There is no index file either, so getting this warning alone shows that the text is checked
// before the index.
TEST_F(Search, AnEmptyTextIsRefused) {
    TformKavro& w = createWindow();
    search(w, QString());
    EXPECT_EQ(boxes.shown, std::vector<Shown>{kEmptyText});
    EXPECT_TRUE(launcher.requests.empty());
}

// After Yes the same click builds the index and carries on with the search: Alpha is opened
// without a second click.
TEST_F(Search, AMissingIndexIsOfferedAndBuiltOnYes) {
    TformKavro& w = createWindow();
    boxes.script({Answer::Yes});
    search(w, QStringLiteral("alpha"));
    EXPECT_EQ(boxes.shown, std::vector<Shown>{kCreateIndex});
    EXPECT_EQ(launcher.paths(), QStringList{"C:\\Projects\\Alpha"});
    EXPECT_TRUE(QFile::exists(indexPath()));
}

struct TerminatedCase {
    const char* name;
    Answer answer;
    bool closeFormAfter;
};

// No and Cancel are treated alike: the terminated message follows the question, and no index file
// is left behind. Whether the program then ends depends on CloseFormAfter alone.
TEST_F(Search, RefusingTheMissingIndexTerminatesTheSession) {
    const TerminatedCase cases[] = {
        {"No, close after", Answer::No, true},
        {"Cancel, close after", Answer::Cancel, true},
        {"Cancel, stay", Answer::Cancel, false},
    };
    for (const TerminatedCase& c : cases) {
        SCOPED_TRACE(c.name);
        setValue(kSectionGeneral, QStringLiteral("CloseFormAfter"),
                 c.closeFormAfter ? QStringLiteral("1") : QStringLiteral("0"));
        // The default of 1 makes closing hide the window in the tray, which ends nothing and would
        // leave the spy at 0.
        setValue(kSectionGeneral, QStringLiteral("StayInTray"), QStringLiteral("0"));
        TformKavro& w = createWindow();
        w.show();
        // The spy counts only signals sent after it is attached, so it has to exist before the
        // search.
        QSignalSpy ended(&w, &TformKavro::programEnded);
        boxes.script({c.answer});
        search(w, QStringLiteral("alpha"));
        EXPECT_EQ(boxes.shown, (std::vector<Shown>{kCreateIndex, kTerminated}));
        EXPECT_EQ(ended.count(), c.closeFormAfter ? 1 : 0);
        EXPECT_FALSE(QFile::exists(indexPath()));
        destroyWindow();
    }
}

TEST_F(Search, NothingFoundOffersOneRebuildPerClick) {
    TformKavro& w = windowWithIndex();
    // Refused: no further message.
    boxes.script({Answer::No});
    // No folder in the fixture's tree has "gamma" in its name, so the index is present but yields
    // nothing.
    search(w, QStringLiteral("gamma"));
    EXPECT_EQ(boxes.shown, std::vector<Shown>{kOfferRebuild});

    // Accepted, still nothing: the second message follows without a second question.
    boxes.script({Answer::Yes, Answer::Yes});
    // Two answers are scripted although one question is expected. A repeated question would be
    // recorded as a second kOfferRebuild and fail the comparison.
    search(w, QStringLiteral("gamma"));
    EXPECT_EQ(boxes.shown, (std::vector<Shown>{kOfferRebuild, kNotFound}));

    // Accepted after the folder appeared: the search runs again and finds it.
    makeFolders({"Projects/Gamma"});
    // The index from the last rebuild does not know the new folder, so only the rebuild accepted
    // here can make the repeated search succeed.
    boxes.script({Answer::Yes});
    search(w, QStringLiteral("gamma"));
    EXPECT_EQ(boxes.shown, std::vector<Shown>{kOfferRebuild});
    EXPECT_EQ(launcher.paths(), QStringList{"C:\\Projects\\Gamma"});
}

// How the index file stands before the search: absent, built from the folder tree, or written by
// hand with a hundred matching names.
enum class IndexKind { Missing, Built, HundredHits };

struct ActivationCase {
    const char* name;
    IndexKind index;
    const char* text;
    // Answers to the questions in the order they come up. The plain OK messages, such as kNotFound
    // after a rebuild, need no entry.
    std::vector<Answer> answers;
    bool activates;  // the hidden window is brought back with the focus in the edit
};

// After its message, the Search button brings the window back, except after a listing and after
// the user declined to create the index.
TEST_F(Search, TheOutcomeDecidesWhetherTheWindowIsBroughtBack) {
    const ActivationCase cases[] = {
        {"empty text", IndexKind::Built, "", {}, true},
        {"nothing found, rebuild refused", IndexKind::Built, "gamma", {Answer::No}, true},
        {"nothing found after the rebuild", IndexKind::Built, "gamma", {Answer::Yes}, true},
        {"too many", IndexKind::HundredHits, "hit", {}, true},
        {"listed", IndexKind::Built, "temp", {}, false},
        {"index not created", IndexKind::Missing, "temp", {Answer::Cancel}, false},
    };
    for (const ActivationCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The index outlives the window, so a file left by an earlier case would spoil the Missing
        // case.
        QFile::remove(indexPath());
        if (c.index == IndexKind::HundredHits) {
            std::string bytes;
            // The root is record 0 and has -1 as its parent; the hundred names hit0 to hit99 refer
            // to it with 0. That is exactly enough to reach the limit.
            appendRecord(bytes, "C:\\", -1);
            for (int i = 0; i < 100; ++i) appendRecord(bytes, "hit" + std::to_string(i), 0);
            writeIndex(bytes);
        }
        TformKavro& w = c.index == IndexKind::Built ? windowWithIndex() : createWindow();
        // The window is never shown by the test, so if it is visible after the search, the search
        // brought it back.
        ASSERT_TRUE(w.isHidden());
        // assign replaces the whole queue, so an answer left unused by an earlier case cannot be
        // taken here.
        boxes.answers.assign(c.answers.begin(), c.answers.end());
        search(w, QString::fromLatin1(c.text));
        EXPECT_EQ(w.isHidden(), !c.activates);
        if (c.activates) {
            // Coming back selects the whole text, so typing replaces it. For the empty text both
            // sides are empty.
            EXPECT_EQ(ui(w).txtSearchString->selectedText(), ui(w).txtSearchString->text());
        }
        destroyWindow();
    }
}

// A file of zero bytes still counts as an existing index: the rebuild is offered, not the
// creation. No answer is scripted, and the question then ends like a refusal, without kNotFound.
TEST_F(Search, AnEmptyIndexFileBehavesAsNoMatches) {
    writeIndex(std::string());
    TformKavro& w = createWindow();
    search(w, QStringLiteral("alpha"));
    EXPECT_EQ(boxes.shown, (std::vector<Shown>{kOfferRebuild}));
}

// Checks both sides of the limit. With 99 hits the search completes and narrows to the one exact
// name; with 100 it stops with a message, although narrowing would have left the same single
// folder.
TEST_F(Search, TheHundredthHitStopsTheSearch) {
    const struct {
        int hits;
        bool tooMany;
    } cases[] = {{99, false}, {100, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.hits);
        // The loop starts at 1 and writes one name fewer than wanted, since the exact "hit" is
        // added after it: for 99 that is hit1 to hit98 plus "hit".
        std::string bytes;
        appendRecord(bytes, "C:\\", -1);
        // The exact name comes last; the limit wins before any narrowing.
        for (int i = 1; i < c.hits; ++i) appendRecord(bytes, "hit" + std::to_string(i), 0);
        appendRecord(bytes, "hit", 0);
        writeIndex(bytes);
        TformKavro& w = createWindow();
        search(w, QStringLiteral("hit"));
        if (c.tooMany) {
            EXPECT_EQ(boxes.shown, std::vector<Shown>{kTooMany});
            EXPECT_TRUE(ui(w).lbFolders->isHidden());
        } else {
            // Not full search: the one exact name opens.
            EXPECT_TRUE(boxes.shown.empty());
            EXPECT_EQ(launcher.paths(), QStringList{"C:\\hit"});
        }
        destroyWindow();
    }
}

TEST_F(Search, TheCountIsRightAlignedInThreePlaces) {
    std::string bytes;
    appendRecord(bytes, "C:\\", -1);
    // The names f0 to f41 all contain "f" and none equals it, so all 42 stay in the list. Two
    // digits in three places leave one leading space.
    for (int i = 0; i < 42; ++i) appendRecord(bytes, "f" + std::to_string(i), 0);
    writeIndex(bytes);
    TformKavro& w = createWindow();
    search(w, QStringLiteral("f"));
    EXPECT_EQ(ui(w).Label2->text(), QStringLiteral(" 42 folder(s) found"));
    EXPECT_EQ(ui(w).lbFolders->count(), 42);
}

TEST_F(Search, AListingMakesSelectTheDefaultButton) {
    TformKavro& w = windowWithIndex();
    w.show();
    // A widget reports focus only while its window is the active one, so the activation has to be
    // awaited before the search.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    search(w, QStringLiteral("temp"));
    EXPECT_TRUE(ui(w).lbFolders->hasFocus());
    EXPECT_TRUE(ui(w).butSelect->isDefault());
    EXPECT_FALSE(ui(w).butSearch->isDefault());
}

TEST_F(Search, AnIndexThatIsNotAFileIsNamedNotBuiltOver) {
    // A folder in the index file's place: named in the error report, never offered a build.
    ASSERT_TRUE(QDir().mkpath(indexPath()));
    TformKavro& w = createWindow();
    search(w, QStringLiteral("alpha"));
    EXPECT_EQ(boxes.texts(), QStringList{indexPath() + QStringLiteral(" is not a regular file.")});
    EXPECT_TRUE(QFileInfo(indexPath()).isDir());
}

}  // namespace
}  // namespace kavro::test
