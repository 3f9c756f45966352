// The permanent folder buttons P1 to P5.
#include <QAction>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>

#include "QuickAccessFixture.h"
#include "settings/SettingsStore.h"

namespace kavro::test {
namespace {

using PButtons = QuickAccessTest;
using Answer = MessageBoxes::Answer;

// P5 has a hint text of its own, while the other four share one. pButton() and AssignasP count
// from 1, like the captions.
TEST_F(PButtons, StartWithTheirDesignHints) {
    TformKavro& win = create();
    for (int n = 1; n <= 5; ++n) {
        SCOPED_TRACE(n);
        EXPECT_FALSE(ui(win).pButton(n)->isEnabled());
        EXPECT_EQ(ui(win).pButton(n)->toolTip(), n == 5 ? QStringLiteral("Dette er også et hint")
                                                        : QStringLiteral("Dette er et hint"));
        EXPECT_EQ(ui(win).AssignasP[n]->text(), QStringLiteral("Assign as P%1").arg(n));
    }
}

// Besides the settings, an assignment shows in four places: the assign item becomes a replace
// item, the button comes on with the folder as its hint, and both menus list the folder. The
// number in &3 C:\Work is that of the slot, not the place among the visible entries.
TEST_F(PButtons, AssigningToAnEmptySlotAsksNothingAndShowsTheFolderEverywhere) {
    TformKavro& win = create();
    parts(win).pButtons().AssignAs(3, QStringLiteral("C:\\Work"));

    EXPECT_TRUE(boxes.shown.empty());
    EXPECT_EQ(value(kSectionPermanentHistory, QStringLiteral("Entry3")),
              QStringLiteral("C:\\Work"));
    EXPECT_EQ(readText(ui(win).AssignasP[3]->text()), QStringLiteral("Replace P3=C:\\Work"));
    EXPECT_TRUE(ui(win).butP3->isEnabled());
    EXPECT_EQ(readText(ui(win).butP3->toolTip()), QStringLiteral("C:\\Work"));
    EXPECT_EQ(visibleCaptions(ui(win).PopupMenu2), QStringList{"&3 C:\\Work"});
    EXPECT_EQ(readText(ui(win).phist[3]->text()), QStringLiteral("C:\\Work"));
    EXPECT_TRUE(ui(win).phist[3]->isVisible());
    EXPECT_FALSE(ui(win).phist[1]->isVisible());  // no "Empty" beside a filled slot
}

TEST_F(PButtons, AssigningToAFilledSlotAsksReplaceWithTheFoldersOnLinesOfTheirOwn) {
    for (Answer answer : {Answer::No, Answer::Yes}) {
        SCOPED_TRACE(answer == Answer::Yes ? "Yes" : "No");
        // Stored afresh in each round, so both answers start from C:\Old.
        setEntries(kSectionPermanentHistory, {"C:\\Old"});
        TformKavro& win = create();
        boxes.clear();
        boxes.script({answer});

        parts(win).pButtons().AssignAs(1, QStringLiteral("C:\\New"));

        ASSERT_EQ(boxes.shown.size(), 1u);
        EXPECT_EQ(boxes.shown[0].kind, MessageBoxes::Kind::Confirm);
        EXPECT_EQ(boxes.shown[0].buttons, MessageBoxes::Buttons::YesNo);
        // The line breaks are \n\r pairs, in that order, and the text is compared as a whole, so a
        // change to the usual \r\n would fail here.
        EXPECT_EQ(readText(boxes.shown[0].text),
                  QStringLiteral("Replace\n\r\n\rC:\\Old\n\r\n\rwith\n\r\n\rC:\\New"));
        // Whichever answer is given, the slot, the stored value, the hint, the replace caption and
        // the menu must all name the same folder.
        const QString kept =
            answer == Answer::Yes ? QStringLiteral("C:\\New") : QStringLiteral("C:\\Old");
        EXPECT_EQ(parts(win).pButtons().entries()[0], kept);
        EXPECT_EQ(value(kSectionPermanentHistory, QStringLiteral("Entry1")), kept);
        EXPECT_EQ(readText(ui(win).butP1->toolTip()), kept);
        EXPECT_EQ(readText(ui(win).AssignasP[1]->text()), QStringLiteral("Replace P1=") + kept);
        EXPECT_EQ(visibleCaptions(ui(win).PopupMenu2), QStringList{QStringLiteral("&1 ") + kept});
    }
}

// P2 is the only filled slot, so clearing it leaves no P folder at all and the submenu falls back
// to Empty. With another slot filled, that entry would not appear.
TEST_F(PButtons, ClearingAsksAndEmptiesTheSlotButKeepsTheButtonsLastHint) {
    for (Answer answer : {Answer::No, Answer::Yes}) {
        SCOPED_TRACE(answer == Answer::Yes ? "Yes" : "No");
        setEntries(kSectionPermanentHistory, {"", "C:\\Two"});
        TformKavro& win = create();
        boxes.clear();
        boxes.script({answer});

        parts(win).pButtons().ClearP(2);

        EXPECT_EQ(boxes.texts(), QStringList{"Sure to clear P2"});
        EXPECT_EQ(boxes.shown[0].buttons, MessageBoxes::Buttons::YesNo);
        const bool cleared = answer == Answer::Yes;
        // The value holds the empty text; it is not deleted.
        EXPECT_EQ(value(kSectionPermanentHistory, QStringLiteral("Entry2")),
                  cleared ? QString("") : QStringLiteral("C:\\Two"));
        EXPECT_EQ(ui(win).butP2->isEnabled(), !cleared);
        // The hint is not reset: after Yes the disabled button still shows C:\Two, while its
        // assign item goes back to the caption of an empty slot.
        EXPECT_EQ(readText(ui(win).butP2->toolTip()), QStringLiteral("C:\\Two"));
        EXPECT_EQ(readText(ui(win).AssignasP[2]->text()),
                  cleared ? QStringLiteral("Assign as P2") : QStringLiteral("Replace P2=C:\\Two"));
        EXPECT_EQ(ui(win).ppopup[2]->isVisible(), !cleared);
        EXPECT_EQ(ui(win).phist[2]->isVisible(), !cleared);
        EXPECT_EQ(
            visibleCaptions(ui(win).PopUpMenu4->findChild<QMenu*>(QStringLiteral("PHistory1"))),
            cleared ? QStringList{"Empty"} : QStringList{"C:\\Two"});
    }
}

// C:\Work also stands second in the history, so a recorded opening would move it to the front and
// fail the comparison.
TEST_F(PButtons, ButtonOpensItsFolderAndLeavesTheHistoryAlone) {
    setEntries(kSectionHistory, {"C:\\A", "C:\\Work", "C:\\B"});
    setEntries(kSectionPermanentHistory, {"", "", "", "C:\\Work"});
    TformKavro& win = create();
    // Changed in the settings of the running window, not in the stored ones, so that the opening
    // does not close it.
    win.settings().CloseFormAfter = false;
    const QStringList before = parts(win).opener().history();

    ui(win).butP4->click();

    EXPECT_EQ(launcher.commandLines(), QStringList{"explorer.exe \"C:\\Work\""});
    EXPECT_EQ(parts(win).opener().history(), before);
    EXPECT_EQ(entries(kSectionHistory, 3), (QStringList{"C:\\A", "C:\\Work", "C:\\B"}));
}

TEST_F(PButtons, ContextMenuOffersClearingOfTheFilledSlotsOnly) {
    setEntries(kSectionPermanentHistory, {"C:\\One", "", "C:\\Three"});
    TformKavro& win = create();
    win.show();
    // Opened on P3, it offers all five slots.
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(2, 2),
                            ui(win).butP3->mapToGlobal(QPoint(2, 2)));
    QCoreApplication::sendEvent(ui(win).butP3, &event);

    ASSERT_EQ(popups.size(), 1u);
    EXPECT_EQ(popups[0].menu, QStringLiteral("PopupMenu7"));
    EXPECT_EQ(popups[0].visible,
              (QStringList{"Clear P&1", "Clear P&2", "Clear P&3", "Clear P&4", "Clear P&5"}));
    // The empty slots P2, P4 and P5 keep their items in the menu, but switched off.
    EXPECT_EQ(popups[0].enabled, (QStringList{"ClearP11", "ClearP31"}));
}

TEST_F(PButtons, AssignItemsBindTheCurrentEntryOfTheResultList) {
    TformKavro& win = create();
    trigger(ui(win).AssignasP[1]);  // no list, no current entry: nothing bound
    EXPECT_EQ(parts(win).pButtons().entries()[0], QString());

    // Once sorted, the list has C:\a in row 0, so row 1 is C:\b, the folder passed first.
    list({"C:\\b", "C:\\a"}, {1});
    trigger(ui(win).AssignasP[5]);
    // entries() counts from 0 and the stored names count from 1, so P5 is index 4 here and Entry5
    // in the settings.
    EXPECT_EQ(parts(win).pButtons().entries()[4], QStringLiteral("C:\\b"));
    EXPECT_EQ(value(kSectionPermanentHistory, QStringLiteral("Entry5")), QStringLiteral("C:\\b"));
}

}  // namespace
}  // namespace kavro::test
