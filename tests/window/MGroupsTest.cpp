// The folder groups M6 and M7 and the result list's context menu.
#include <QAction>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>

#include "QuickAccessFixture.h"
#include "settings/SettingsStore.h"

namespace kavro::test {
namespace {

using MGroups = QuickAccessTest;
using Answer = MessageBoxes::Answer;

// The numbers start at 01 and have a leading zero, so up to a count of 99 the text order equals
// the number order: the prefix C:\g gives C:\g01 to C:\g20. Comparisons with the sorted result
// list rely on this.
QStringList numbered(const QString& prefix, int count) {
    QStringList out;
    for (int n = 1; n <= count; ++n)
        out << prefix + QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
    return out;
}

QStringList listed(const TformKavro& win) {
    QStringList out;
    for (int row = 0; row < ui(win).lbFolders->count(); ++row)
        out << ui(win).lbFolders->item(row)->text();
    return out;
}

// The group takes the folders in the order of the sorted rows, not in the order they were passed
// to the list. A later addition goes behind what is stored: C:\b ends up after C:\c although its
// row lies between C:\a and C:\c.
TEST_F(MGroups, AddingStoresEachSelectedFolderOnceInOrder) {
    TformKavro& win = create();
    list({"C:\\c", "C:\\a", "C:\\b"}, {0, 2});  // rows 0 and 2: C:\a and C:\c
    trigger(ui(win).AddtoM6);
    // Three positions are read for two folders, so a folder stored once too often would show up in
    // the last one, where ErRoR is expected.
    EXPECT_EQ(entries(kSectionMbutton1, 3), (QStringList{"C:\\a", "C:\\c", "ErRoR"}));
    EXPECT_TRUE(ui(win).butM6->isEnabled());
    EXPECT_FALSE(ui(win).butM7->isEnabled());

    // Again with C:\b added to the selection: only C:\b is new.
    ui(win).lbFolders->item(1)->setSelected(true);
    trigger(ui(win).AddtoM6);
    EXPECT_EQ(entries(kSectionMbutton1, 4), (QStringList{"C:\\a", "C:\\c", "C:\\b", "ErRoR"}));
    EXPECT_TRUE(boxes.shown.empty());

    // A folder listed twice and selected twice in one go: the second finds the first.
    list({"C:\\d", "C:\\d"}, {0, 1});
    trigger(ui(win).AddtoM7);
    EXPECT_EQ(entries(kSectionMbutton2, 2), (QStringList{"C:\\d", "ErRoR"}));
    EXPECT_TRUE(ui(win).butM7->isEnabled());
}

// The add command sets both group buttons from what the groups hold, even when it adds nothing: M6
// has no folder and is off, M7 has C:\kept and comes on.
TEST_F(MGroups, AddingWithNothingSelectedStoresNothingButSetsBothButtons) {
    setEntries(kSectionMbutton2, {"C:\\kept"});
    TformKavro& win = create();
    // Switched off by hand, so only the command can be what switches it on again.
    ui(win).butM7->setEnabled(false);
    list({"C:\\a"});
    trigger(ui(win).AddtoM6);
    EXPECT_EQ(value(kSectionMbutton1, QStringLiteral("Entry1")), QString(""));
    EXPECT_FALSE(ui(win).butM6->isEnabled());
    EXPECT_TRUE(ui(win).butM7->isEnabled());
}

TEST_F(MGroups, AFullGroupRefusesEveryNewFolderWithTheLimitMessage) {
    const QStringList twenty = numbered(QStringLiteral("C:\\g"), 20);
    setEntries(kSectionMbutton1, twenty);
    TformKavro& win = create();
    list({"C:\\g05", "C:\\new1", "C:\\new2"}, {0, 1, 2});

    trigger(ui(win).AddtoM6);

    // One message per selected folder not in the group yet; C:\g05 is in it and says nothing.
    ASSERT_EQ(boxes.shown.size(), 2u);
    for (const auto& box : boxes.shown) {
        EXPECT_EQ(box.kind, MessageBoxes::Kind::Information);
        EXPECT_EQ(box.buttons, MessageBoxes::Buttons::Ok);
        EXPECT_EQ(box.text, QStringLiteral("Max 20 can be assigned"));
    }
    // All twenty are still in place and position 21 got nothing, so a refused folder neither
    // replaces an entry nor goes behind the last one.
    EXPECT_EQ(entries(kSectionMbutton1, 21), twenty + QStringList{"ErRoR"});
}

// The limit of twenty holds for adding and for listing. Assigning the whole list goes past it: the
// 25 listed folders become Entry1 to Entry25 and overwrite all 22 old values.
TEST_F(MGroups, AssigningAllWritesOneValuePerListedFolderBeyondTwenty) {
    TformKavro& win = create();
    const QStringList folders = numbered(QStringLiteral("C:\\f"), 25);
    list(folders);
    setEntries(kSectionMbutton1, numbered(QStringLiteral("C:\\old"), 22));
    ui(win).butM7->setEnabled(true);

    trigger(ui(win).AssignallinlistboxtoM6);

    EXPECT_EQ(entries(kSectionMbutton1, 26), folders + QStringList{"ErRoR"});
    EXPECT_TRUE(ui(win).butM6->isEnabled());
    EXPECT_TRUE(ui(win).butM7->isEnabled());  // the other group's button is not touched

    // Listing reads the first twenty; adding finds the group full.
    parts(win).mGroups().ShowFoldersM(1);
    EXPECT_EQ(listed(win), folders.mid(0, 20));
    EXPECT_EQ(ui(win).Label2->text(), QStringLiteral("20 folders listed"));
    list({"C:\\extra"}, {0});
    trigger(ui(win).AddtoM6);
    EXPECT_EQ(boxes.texts(), QStringList{"Max 20 can be assigned"});
    EXPECT_EQ(value(kSectionMbutton1, QStringLiteral("Entry26")), QStringLiteral("ErRoR"));
}

// With no rows to write, the first twenty values become empty and a later one is left alone, so
// C:\old21 survives. The button goes off all the same.
TEST_F(MGroups, AssigningAnEmptyListEmptiesTheFirstTwentyAndDisablesTheButton) {
    setEntries(kSectionMbutton1, numbered(QStringLiteral("C:\\old"), 21));
    TformKavro& win = create();
    ASSERT_TRUE(ui(win).butM6->isEnabled());
    list({});
    trigger(ui(win).AssignallinlistboxtoM6);
    EXPECT_EQ(entries(kSectionMbutton1, 21), QStringList(20) + QStringList{"C:\\old21"});
    EXPECT_FALSE(ui(win).butM6->isEnabled());
}

// The empty second entry is skipped, which leaves three launches. Each opening puts its folder at
// the front of the history, so the history shows them in reverse: C:\m, C:\a, C:\z.
TEST_F(MGroups, OpeningAGroupLaunchesInEntryOrderAndClosesOnceAfterTheLast) {
    setEntries(kSectionMbutton2, {"C:\\z", "", "C:\\a", "C:\\m"});
    TformKavro& win = create();
    win.show();
    int hides = 0;
    // Counts the hide events of the window it is installed on. A look at the visibility afterwards
    // could not tell one closing from three.
    struct HideCounter : QObject {
        int* count;
        explicit HideCounter(int* c) : count(c) {}
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() == QEvent::Hide) ++*count;
            // False passes the event on, so the window still handles its own hiding.
            return false;
        }
    } counter(&hides);
    win.installEventFilter(&counter);

    ui(win).butM7->click();

    EXPECT_EQ(launcher.paths(), (QStringList{"C:\\z", "C:\\a", "C:\\m"}));
    EXPECT_EQ(parts(win).opener().history().mid(0, 3), (QStringList{"C:\\m", "C:\\a", "C:\\z"}));
    EXPECT_EQ(hides, 1);
    EXPECT_TRUE(tray.shown);
    // The counter and the number it writes to are locals of this test, so it is detached before
    // they go out of scope.
    win.removeEventFilter(&counter);
}

// Twenty-two values are stored so that clearing has to reach past the limit of twenty: after Yes
// the section itself must be gone, after No it must still be there.
TEST_F(MGroups, ClearingAsksAndErasesTheWholeSection) {
    for (Answer answer : {Answer::No, Answer::Yes}) {
        SCOPED_TRACE(answer == Answer::Yes ? "Yes" : "No");
        setEntries(kSectionMbutton1, numbered(QStringLiteral("C:\\g"), 22));
        TformKavro& win = create();
        boxes.clear();
        boxes.script({answer});

        parts(win).mGroups().ClearM(1);

        EXPECT_EQ(boxes.texts(), QStringList{"Sure to clear M6 reference"});
        EXPECT_EQ(boxes.shown[0].buttons, MessageBoxes::Buttons::YesNo);
        const bool cleared = answer == Answer::Yes;
        EXPECT_EQ(groups().contains(QStringLiteral("Mbutton1")), !cleared);
        EXPECT_EQ(ui(win).butM6->isEnabled(), !cleared);
        // The items get their state in this step, so it has to run before they are checked.
        // Showing depends on the group having folders; clearing stays on offer for an empty group.
        parts(win).mGroups().PopupMenu6Popup();
        EXPECT_EQ(ui(win).ShowM61->isEnabled(), !cleared);
        EXPECT_TRUE(ui(win).ClearM61->isEnabled());
    }
    boxes.clear();
    boxes.script({Answer::Yes});
    parts(w()).mGroups().ClearM(2);
    EXPECT_EQ(boxes.texts(), QStringList{"Sure to clear M7 reference"});
}

// The order alpha, Zeta shows that sorting ignores case; by character code the capital Z would
// come first.
TEST_F(MGroups, ShowingListsTheGroupSortedInTheExpandedWindow) {
    // Stored before the window is created, so that it starts small and the call has to expand it.
    SettingsStore(iniPath()).WriteBool(kSectionGeneral, QStringLiteral("StartSmall"), true);
    setEntries(kSectionMbutton1, {"C:\\Zeta", "C:\\alpha"});
    TformKavro& win = create();
    win.show();
    ui(win).txtSearchString->setText(QStringLiteral("abc"));
    ASSERT_EQ(win.outerHeight(), TformKavro::CompactHeight);

    parts(win).mGroups().ShowFoldersM(1);

    EXPECT_EQ(win.outerHeight(), TformKavro::ExpandedHeight);
    EXPECT_EQ(win.outerWidth(), TformKavro::SmallWidth);
    EXPECT_TRUE(ui(win).lbFolders->isVisible());
    EXPECT_TRUE(ui(win).Label2->isVisible());
    EXPECT_EQ(ui(win).Label2->text(), QStringLiteral("2 folders listed"));
    EXPECT_EQ(listed(win), (QStringList{"C:\\alpha", "C:\\Zeta"}));
    EXPECT_EQ(ui(win).txtSearchString->text(), QString());
    ASSERT_EQ(ui(win).lbFolders->selectedItems().size(), 1);
    EXPECT_EQ(ui(win).lbFolders->selectedItems()[0]->text(), QStringLiteral("C:\\alpha"));
    EXPECT_EQ(win.focusWidget(), ui(win).lbFolders);
}

// The menu opened on M7 serves both groups. Only M7 is filled, so Show M6 is visible but off,
// while both clear items are on.
TEST_F(MGroups, ButtonsContextMenuOffersShowingOnlyForFilledGroups) {
    setEntries(kSectionMbutton2, {"C:\\x"});
    TformKavro& win = create();
    win.show();
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(1, 1),
                            ui(win).butM7->mapToGlobal(QPoint(1, 1)));
    QCoreApplication::sendEvent(ui(win).butM7, &event);
    ASSERT_EQ(popups.size(), 1u);
    EXPECT_EQ(popups[0].menu, QStringLiteral("PopupMenu6"));
    EXPECT_EQ(popups[0].visible, (QStringList{"Show M6", "Show M7", "-", "Clear M6", "Clear M7"}));
    EXPECT_EQ(popups[0].enabled, (QStringList{"ShowM71", "ClearM61", "ClearM71"}));
}

// Opening DOSbox, copying and assigning to P1 to P5 are off with two folders selected and on with
// one. The items that add, assign all or clear marked folders are on both times.
TEST_F(MGroups, ResultListMenuHoldsItsItemsInOrderAndTakesOneFolderForSingleCommands) {
    TformKavro& win = create();
    win.show();
    list({"C:\\a", "C:\\b", "C:\\c"}, {0, 2});
    // A scroll area gets its context menu events through its viewport, so the event is sent there,
    // with a position in viewport coordinates.
    auto openMenu = [&] {
        QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(4, 4),
                                ui(win).lbFolders->viewport()->mapToGlobal(QPoint(4, 4)));
        QCoreApplication::sendEvent(ui(win).lbFolders->viewport(), &event);
    };
    openMenu();
    ASSERT_EQ(popups.size(), 1u);
    EXPECT_EQ(popups[0].menu, QStringLiteral("PopupMenu3"));
    EXPECT_EQ(popups[0].pos, ui(win).lbFolders->viewport()->mapToGlobal(QPoint(4, 4)));
    EXPECT_EQ(
        popups[0].visible,
        (QStringList{"&Open DOSbox at location", "&Copy location to clipboard", "-", "Assign as P1",
                     "Assign as P2", "Assign as P3", "Assign as P4", "Assign as P5", "-",
                     "Add to M6", "Add to M7", "-", "Assign all in listbox to M6",
                     "Assign all in listbox to M7", "-", "Clear marked folders in list"}));
    const QStringList always{"AddtoM6", "AddtoM7", "AssignallinlistboxtoM6",
                             "AssignallinlistboxtoM7", "Deletemarkedfoldersinlist1"};
    EXPECT_EQ(popups[0].enabled, always);

    // One selected row switches on the seven single-folder items. They are expected ahead of the
    // five in always because the names follow the order of the menu.
    ui(win).lbFolders->clearSelection();
    ui(win).lbFolders->item(1)->setSelected(true);
    openMenu();
    ASSERT_EQ(popups.size(), 2u);
    EXPECT_EQ(popups[1].enabled,
              (QStringList{"OpenDOSbox", "Copytoclipboard", "AssignasP1", "AssignasP2",
                           "AssignasP3", "AssignasP4", "AssignasP5"} +
               always));
}

}  // namespace
}  // namespace kavro::test
