// The search panel's keys, the result list's selection and the removal of entries.
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QStyledItemDelegate>
#include <QTest>

#include "WindowHarness.h"
#include "components/PathDisplay.h"
#include "platform/PathOrder.h"
#include "settings/SettingsStore.h"

namespace kavro::test {
namespace {

using Kind = MessageBoxes::Kind;
using Buttons = MessageBoxes::Buttons;
using Answer = MessageBoxes::Answer;
using Shown = FakeMessageBoxes::Shown;

// Which of the next two boxes the Select button shows depends on the list: kSearchFirst while no
// list has been shown yet, kSelectFirst once it is visible but has no selection. Ctrl+Enter
// answers with kSelectFirst in both cases.
const Shown kSelectFirst{Kind::Information, Buttons::Ok, "Please select a folder first",
                         "Information"};
const Shown kSearchFirst{Kind::Information, Buttons::Ok, "Please do a search first", "Information"};
const Shown kDeleteMarked{Kind::Confirm, Buttons::YesNo, "Delete marked folders", "Confirm"};

// Counts the close requests that reach a window.
class CloseCounter final : public QObject {
  public:
    explicit CloseCounter(QWidget* w) { w->installEventFilter(this); }
    int count = 0;

  protected:
    // Returning false passes the event on, so the window still handles the close request that was
    // counted.
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Close) ++count;
        return false;
    }
};

class ResultList : public ::testing::Test, public WindowHarness {
  protected:
    // A shown, active window whose list holds the given paths, none selected.
    TformKavro& windowWithList(const QStringList& paths, bool closeFormAfter = false) {
        // Stored before createWindow(), so that the new window starts with this value.
        setValue(kSectionGeneral, QStringLiteral("CloseFormAfter"),
                 closeFormAfter ? QStringLiteral("1") : QStringLiteral("0"));
        TformKavro& w = createWindow();
        w.show();
        // A widget has the keyboard focus only in an active window, so the focus checks and key
        // clicks of the tests depend on this wait.
        EXPECT_TRUE(QTest::qWaitForWindowActive(&w));
        // With no paths the list stays as a new window has it, not yet shown. That differs from a
        // list that is shown but empty, and the Select button answers the two with different
        // boxes.
        if (!paths.isEmpty()) {
            parts(w).searchPanel().showEmptyList();
            for (const QString& p : paths) parts(w).searchPanel().addFolderItem(p);
            ui(w).lbFolders->clearSelection();
        }
        return w;
    }
    // Sets the state of each row, so rows not named in texts are deselected. Texts are compared
    // exactly, including case, and one that matches no row is ignored.
    static void select(TformKavro& w, const QStringList& texts) {
        for (int i = 0; i < ui(w).lbFolders->count(); ++i)
            ui(w).lbFolders->item(i)->setSelected(texts.contains(ui(w).lbFolders->item(i)->text()));
    }
    static QStringList listed(TformKavro& w) {
        QStringList out;
        for (int i = 0; i < ui(w).lbFolders->count(); ++i) out << ui(w).lbFolders->item(i)->text();
        return out;
    }
};

// A path with right-to-left folder names is shown in folder order in the list and the history
// menus; the item, the opening and the history keep the path as it is.
TEST_F(ResultList, PathsAreShownInFolderOrderAndOpenedAsTheyAre) {
    // The escapes spell an Arabic folder name between two Latin ones, the mix in which
    // bidirectional display could swap the order of the folders.
    const QString mixed = QStringLiteral("C:\\English\\\u0639\u0631\u0628\u064a\\mixed Letters");
    TformKavro& w = windowWithList({mixed});
    QListWidgetItem* item = ui(w).lbFolders->item(0);
    EXPECT_EQ(item->text(), mixed);
    // The reordering for display happens in the delegate, so the item's own text stays the real
    // path that is opened and recorded.
    auto* rows = qobject_cast<QStyledItemDelegate*>(ui(w).lbFolders->itemDelegate());
    ASSERT_NE(rows, nullptr);
    EXPECT_EQ(rows->displayText(item->data(Qt::DisplayRole), QLocale()), displayPath(mixed));

    launcher.clear();
    const QPoint at = ui(w).lbFolders->visualItemRect(item).center();
    QTest::mouseClick(ui(w).lbFolders->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(ui(w).lbFolders->viewport(), Qt::LeftButton, {}, at);
    EXPECT_EQ(launcher.paths(), QStringList{mixed});
    EXPECT_EQ(parts(w).opener().history().value(0), mixed);
    // The newest history entry, position 0, belongs to index 1 of both arrays, while its popup
    // caption counts from 0 and so starts with "&0 ".
    EXPECT_EQ(ui(w).popup[1]->text(), QStringLiteral("&0 ") + displayPath(mixed));
    EXPECT_EQ(ui(w).hist[1]->text(), displayPath(mixed));
}

TEST_F(ResultList, KeepsItsItemsSortedWithoutRegardToCase) {
    // C:\B and c:\b differ only in case. Both are kept, and the upper-case one comes first
    // although it was added last.
    TformKavro& w = windowWithList({"c:\\b", "C:\\a", "c:\\C", "C:\\B"});
    EXPECT_EQ(listed(w), (QStringList{"C:\\a", "C:\\B", "c:\\b", "c:\\C"}));
}

// Path by path: the separator does not sort after digits and blanks, so each folder's
// sub-folders follow it directly, whatever order the paths arrive in.
TEST_F(ResultList, ListsEachFolderRightBeforeItsSubFolders) {
    // Compared as plain text, C:\Temp2 would come between C:\Temp and C:\Temp\a, because the digit
    // 2 has a lower code than the backslash. Comparing Temp with Temp2 as whole components puts
    // everything below Temp first.
    TformKavro& w = windowWithList({"C:\\Temp2", "C:\\d10\\dupx", "c:\\temp\\B", "C:\\Temp",
                                    "C:\\d1\\dupx", "C:\\Temp\\a", "C:\\Temp x\\y"});
    EXPECT_EQ(listed(w), (QStringList{"C:\\d1\\dupx", "C:\\d10\\dupx", "C:\\Temp", "C:\\Temp\\a",
                                      "c:\\temp\\B", "C:\\Temp x\\y", "C:\\Temp2"}));
}

struct OrderCase {
    const char* locale;
    const char* first;
    const char* second;
};

TEST(PathOrderTest, FollowsTheLocalesAlphabetOnePathComponentAtATime) {
    // In each row the first path must sort before the second. Some rows would turn round in a
    // plain text comparison: in /srv/a/z and /srv/a-b the hyphen has a lower code than the slash,
    // yet component a comes before a-b. The locale matters too: Ä sorts near A in German but after
    // Z in Swedish.
    const OrderCase cases[] = {
        {"en_US", "C:\\d1\\dupx", "C:\\d10\\dupx"},
        {"en_US", "C:\\Temp\\zz", "C:\\Temp2"},
        {"en_US", "C:\\Temp", "C:\\Temp\\a"},
        {"en_US", "C:\\", "C:\\a"},
        {"en_US", "/srv/a/z", "/srv/a-b"},
        {"en_US", "C:\\d10", "C:\\d2"},  // digits are characters, not numbers
        {"en_US", "C:\\alpha", "C:\\Beta"},
        {"en_US", "C:\\Äpfel", "C:\\Birne"},
        {"de_DE", "C:\\Äpfel", "C:\\Zebra"},
        {"sv_SE", "C:\\Zebra", "C:\\Äpple"},
        {"C", "C:\\a\\b", "C:\\a b"},
        // Equal to the collation: the exact text decides, upper case first.
        {"en_US", "C:\\B", "C:\\b"},
        {"C", "C:\\Temp\\x", "c:\\temp\\x"},
    };
    for (const OrderCase& c : cases) {
        SCOPED_TRACE(std::string(c.locale) + ": " + c.first + " < " + c.second);
        const PathOrder order{QLocale(QString::fromLatin1(c.locale))};
        // The paths contain Ä, so they are read as UTF-8; the locale names are plain ASCII.
        const QString first = QString::fromUtf8(c.first);
        const QString second = QString::fromUtf8(c.second);
        // Both directions and equality are checked, since a sort needs a comparison that does not
        // contradict itself. The results are exactly -1, 0 and 1.
        EXPECT_EQ(order.compare(first, second), -1);
        EXPECT_EQ(order.compare(second, first), 1);
        EXPECT_EQ(order.compare(first, first), 0);
    }
}

TEST_F(ResultList, TheEditHoldsLowerCaseOnlyAndKeepsTheCursor) {
    TformKavro& w = windowWithList({});
    ui(w).txtSearchString->setFocus();
    QTest::keyClicks(ui(w).txtSearchString, QStringLiteral("TeMP"));
    EXPECT_EQ(ui(w).txtSearchString->text(), QStringLiteral("temp"));
    // With the cursor at 2, "temp" splits into "te" and "mp". The two typed letters go between
    // them in lower case, giving "texämp", and the cursor must end after them at 4 instead of
    // jumping to the end when the text is rewritten.
    ui(w).txtSearchString->setCursorPosition(2);
    QTest::keyClicks(ui(w).txtSearchString, QStringLiteral("XÄ"));
    EXPECT_EQ(ui(w).txtSearchString->text(), QStringLiteral("texämp"));
    EXPECT_EQ(ui(w).txtSearchString->cursorPosition(), 4);
    // Pasted or set text is kept in lower case too.
    ui(w).txtSearchString->setText(QStringLiteral("C:\\Program Files"));
    EXPECT_EQ(ui(w).txtSearchString->text(), QStringLiteral("c:\\program files"));
}

TEST_F(ResultList, SelectOpensTheSelectionInListOrderAndClosesOnce) {
    TformKavro& w = windowWithList({"C:\\c", "C:\\a", "C:\\b", "C:\\d"}, true);
    // Selected in the order c, a, d, but opened from top to bottom as a, c, d. The history puts
    // the latest first, so it reads d, c, a.
    select(w, {"C:\\c", "C:\\a", "C:\\d"});
    std::vector<bool> visibleAtLaunch;
    // Records the window's state at each launch. Three times true shows that the close comes after
    // the last folder, not after the first.
    launcher.onLaunch = [&](const LaunchRequest&) { visibleAtLaunch.push_back(w.isVisible()); };
    CloseCounter closes(&w);
    ui(w).butSelect->click();
    EXPECT_EQ(launcher.paths(), (QStringList{"C:\\a", "C:\\c", "C:\\d"}));
    EXPECT_EQ(visibleAtLaunch, (std::vector<bool>{true, true, true}));
    EXPECT_EQ(closes.count, 1);
    EXPECT_EQ(parts(w).opener().history().mid(0, 3), (QStringList{"C:\\d", "C:\\c", "C:\\a"}));
}

TEST_F(ResultList, DoubleClickOpensTheItemUnderTheMouse) {
    TformKavro& w = windowWithList({"C:\\a", "C:\\b", "C:\\c"});
    // These two selected rows must not be opened. The click on row 1 comes before the double
    // click, as with a real mouse, and in the end only C:\b is launched.
    select(w, {"C:\\a", "C:\\c"});
    QListWidgetItem* target = ui(w).lbFolders->item(1);
    const QPoint at = ui(w).lbFolders->visualItemRect(target).center();
    QTest::mouseClick(ui(w).lbFolders->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseDClick(ui(w).lbFolders->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    EXPECT_EQ(launcher.paths(), QStringList{"C:\\b"});
}

struct EnterCase {
    const char* name;
    Qt::KeyboardModifiers mods;
    bool closeFormAfter;
    bool closes;
};

TEST_F(ResultList, EnterInTheListOpensCtrlEnterInvertsTheClosing) {
    // Ctrl+Enter turns CloseFormAfter round: with the setting on the window stays, with it off the
    // window closes. Plain Enter follows the setting. Both selected folders are opened in each
    // case.
    const EnterCase cases[] = {
        {"Enter, close after", Qt::NoModifier, true, true},
        {"Ctrl+Enter, close after", Qt::ControlModifier, true, false},
        {"Ctrl+Enter, stay", Qt::ControlModifier, false, true},
    };
    for (const EnterCase& c : cases) {
        SCOPED_TRACE(c.name);
        TformKavro& w = windowWithList({"C:\\a", "C:\\b"}, c.closeFormAfter);
        ui(w).lbFolders->setFocus();
        select(w, {"C:\\a", "C:\\b"});
        launcher.clear();
        CloseCounter closes(&w);
        QTest::keyClick(ui(w).lbFolders, Qt::Key_Return, c.mods);
        EXPECT_EQ(launcher.paths(), (QStringList{"C:\\a", "C:\\b"}));
        EXPECT_EQ(closes.count, c.closes ? 1 : 0);
        EXPECT_EQ(w.isVisible(), !c.closes);
        EXPECT_TRUE(boxes.shown.empty());
        // Each case needs its own window, because the setting is stored before the window is
        // created and some cases close it.
        destroyWindow();
    }
}

TEST_F(ResultList, CtrlEnterAnywhereWorksOnTheSelection) {
    TformKavro& w = windowWithList({"C:\\a", "C:\\b"});
    select(w, {"C:\\b"});
    ui(w).txtSearchString->setFocus();
    // Key_Enter with KeypadModifier is the Enter key of the numeric keypad, while the other tests
    // press Key_Return. The extra modifier must not keep Ctrl+Enter from being recognized, and the
    // focus may be outside the list.
    QTest::keyClick(ui(w).txtSearchString, Qt::Key_Enter, Qt::ControlModifier | Qt::KeypadModifier);
    EXPECT_EQ(launcher.paths(), QStringList{"C:\\b"});
}

TEST_F(ResultList, EnterFollowsTheFocusBetweenSearchAndSelect) {
    makeFolders({"Temp", "Work/Temp"});
    TformKavro& w = windowWithList({});
    // The search reads the index, so the folders are made first and the index is built before the
    // search text is typed.
    parts(w).indexRunner().RebuildIndex();
    ui(w).txtSearchString->setFocus();
    QTest::keyClicks(ui(w).txtSearchString, QStringLiteral("temp"));
    QTest::keyClick(ui(w).txtSearchString, Qt::Key_Return);
    ASSERT_EQ(listed(w), (QStringList{"C:\\Temp", "C:\\Work\\Temp"}));
    // The search has moved the focus to the list and selected its first row, which is why the next
    // Enter opens C:\Temp alone and not both hits.
    ASSERT_TRUE(ui(w).lbFolders->hasFocus());

    // The list has the focus: Enter opens the selected folder.
    QTest::keyClick(ui(w).lbFolders, Qt::Key_Return);
    EXPECT_EQ(launcher.paths(), QStringList{"C:\\Temp"});

    // Back in the edit, Enter searches again (the list is refilled, nothing opens).
    launcher.clear();
    ui(w).txtSearchString->setFocus();
    // With the selection cleared, a selected first row further down can only come from the new
    // search.
    ui(w).lbFolders->clearSelection();
    QTest::keyClick(ui(w).txtSearchString, Qt::Key_Return);
    EXPECT_TRUE(launcher.requests.empty());
    EXPECT_TRUE(ui(w).lbFolders->item(0)->isSelected());
    EXPECT_TRUE(boxes.shown.empty());
}

TEST_F(ResultList, NothingToOpenIsAnsweredWithAnInformationBox) {
    TformKavro& w = windowWithList({});
    // The focus is put outside the edit first; otherwise the focus check below would pass without
    // the activation having done anything.
    ui(w).butRebuild->setFocus();
    ui(w).butSelect->click();
    EXPECT_EQ(boxes.shown, std::vector<Shown>{kSearchFirst});
    // The box is followed by the activation, which puts the focus into the edit.
    EXPECT_TRUE(ui(w).txtSearchString->hasFocus());

    // Ctrl+Enter does not look at the list's visibility.
    boxes.clear();
    QTest::keyClick(ui(w).txtSearchString, Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(boxes.shown, std::vector<Shown>{kSelectFirst});

    // Now the list is visible with an entry but no selection, so the button and Ctrl+Enter give
    // the same box, one each.
    parts(w).searchPanel().showEmptyList();
    parts(w).searchPanel().addFolderItem(QStringLiteral("C:\\a"));
    ui(w).lbFolders->clearSelection();
    boxes.clear();
    ui(w).butSelect->click();
    QTest::keyClick(ui(w).lbFolders, Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(boxes.shown, (std::vector<Shown>{kSelectFirst, kSelectFirst}));
    EXPECT_TRUE(launcher.requests.empty());
}

TEST_F(ResultList, CtrlEnterWithNothingSelectedLeavesTheFocusWhereItIs) {
    TformKavro& w = windowWithList({"C:\\a"});
    ui(w).lbFolders->setFocus();
    QTest::keyClick(ui(w).lbFolders, Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(boxes.shown, std::vector<Shown>{kSelectFirst});
    EXPECT_TRUE(ui(w).lbFolders->hasFocus());

    // Select's box is followed by the activation, which puts the focus into the edit.
    boxes.clear();
    ui(w).butSelect->click();
    EXPECT_EQ(boxes.shown, std::vector<Shown>{kSelectFirst});
    EXPECT_TRUE(ui(w).txtSearchString->hasFocus());
}

TEST_F(ResultList, EnterOnAFocusedButtonPressesThatButton) {
    TformKavro& w = windowWithList({"C:\\a"});
    // The selected folder would be launched if Enter were taken as the Select command. The empty
    // launcher shows that the focused button got the key instead.
    ui(w).lbFolders->item(0)->setSelected(true);
    ui(w).butCancel->setFocus();
    CloseCounter closes(&w);
    QTest::keyClick(ui(w).butCancel, Qt::Key_Return);
    EXPECT_EQ(closes.count, 1);
    EXPECT_TRUE(launcher.requests.empty());
    EXPECT_TRUE(boxes.shown.empty());
}

TEST_F(ResultList, EscMakesExactlyOneCloseRequest) {
    const char* places[] = {"txtSearchString", "lbFolders", "butSearch"};
    // Esc hides the window, so each place is tried in a new one. The three places are an edit, a
    // list and a button, which treat keys differently themselves, yet the window must get one
    // close request and not two.
    for (const char* place : places) {
        SCOPED_TRACE(place);
        TformKavro& w = windowWithList({"C:\\a"});
        auto* target = w.findChild<QWidget*>(QString::fromLatin1(place));
        target->setFocus();
        CloseCounter closes(&w);
        QTest::keyClick(target, Qt::Key_Escape);
        EXPECT_EQ(closes.count, 1);
        EXPECT_TRUE(w.isHidden());  // into the tray
        destroyWindow();
    }
}

TEST_F(ResultList, DeleteWithoutModifiersAsksAndRemovesTheMarkedEntries) {
    // Delete together with one of these modifiers must not even ask, so no box appears and the
    // marked rows stay.
    const Qt::KeyboardModifiers ignored[] = {Qt::ShiftModifier, Qt::ControlModifier,
                                             Qt::AltModifier};
    TformKavro& w = windowWithList({"C:\\a", "C:\\b", "C:\\c", "C:\\d"});
    ui(w).lbFolders->setFocus();
    select(w, {"C:\\b", "C:\\d"});
    for (Qt::KeyboardModifiers mods : ignored)
        QTest::keyClick(ui(w).lbFolders, Qt::Key_Delete, mods);
    EXPECT_TRUE(boxes.shown.empty());

    boxes.script({Answer::Yes});
    QTest::keyClick(ui(w).lbFolders, Qt::Key_Delete);
    EXPECT_EQ(boxes.shown, std::vector<Shown>{kDeleteMarked});
    EXPECT_EQ(listed(w), (QStringList{"C:\\a", "C:\\c"}));
    // Four entries less the two marked ones leave 2. The first remaining row is selected and the
    // list keeps the focus, so the keyboard can be used there again at once.
    EXPECT_EQ(ui(w).Label2->text(), QStringLiteral("2 folder(s) listed"));
    EXPECT_TRUE(ui(w).lbFolders->item(0)->isSelected());
    EXPECT_TRUE(ui(w).lbFolders->hasFocus());
}

TEST_F(ResultList, AnsweringNoStillRewritesTheLabelAndSelectsTheFirst) {
    TformKavro& w = windowWithList({"C:\\a", "C:\\b", "C:\\c"});
    // Row 2 is selected and stays so after the answer No. Row 0 is selected in addition, not
    // instead, so two rows are selected at the end.
    select(w, {"C:\\c"});
    boxes.script({Answer::No});
    parts(w).searchPanel().DeleteMarked();
    EXPECT_EQ(listed(w).size(), 3);
    EXPECT_EQ(ui(w).Label2->text(), QStringLiteral("3 folder(s) listed"));
    EXPECT_TRUE(ui(w).lbFolders->item(0)->isSelected());
    EXPECT_TRUE(ui(w).lbFolders->item(2)->isSelected());
}

TEST_F(ResultList, DeletingEverythingLeavesAnEmptyVisibleList) {
    TformKavro& w = windowWithList({"C:\\a", "C:\\b"});
    select(w, {"C:\\a", "C:\\b"});
    boxes.script({Answer::Yes});
    parts(w).searchPanel().DeleteMarked();
    EXPECT_EQ(ui(w).lbFolders->count(), 0);
    // The emptied list stays visible, which is why Select then asks for a selection and not for a
    // search. The focus goes to the edit, as there is no row left to select.
    EXPECT_FALSE(ui(w).lbFolders->isHidden());
    EXPECT_EQ(ui(w).Label2->text(), QStringLiteral("0 folder(s) listed"));
    EXPECT_TRUE(ui(w).txtSearchString->hasFocus());

    boxes.clear();
    ui(w).butSelect->click();
    EXPECT_EQ(boxes.shown, std::vector<Shown>{kSelectFirst});
}

TEST_F(ResultList, NothingSelectedStillAsksBeforeDeleting) {
    TformKavro& w = windowWithList({"C:\\a"});
    boxes.script({Answer::Yes});
    // The question comes before the selection is looked at. Even with the answer Yes the one
    // unselected entry stays.
    parts(w).searchPanel().DeleteMarked();
    EXPECT_EQ(boxes.shown, std::vector<Shown>{kDeleteMarked});
    EXPECT_EQ(ui(w).lbFolders->count(), 1);
}

}  // namespace
}  // namespace kavro::test
