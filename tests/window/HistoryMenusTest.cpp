// The History and PHistory menus, the Clear History button and the full-search check box.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>

#include "QuickAccessFixture.h"
#include "components/TTrayIcon.h"
#include "settings/SettingsStore.h"

namespace kavro::test {
namespace {

using HistoryMenus = QuickAccessTest;
using Answer = MessageBoxes::Answer;

QStringList tenFolders() {
    QStringList folders;
    for (int n = 1; n <= 10; ++n) folders << QStringLiteral("C:\\Folder%1").arg(n);
    return folders;
}

TEST_F(HistoryMenus, CaptionsAndVisibilityFollowTheEntries) {
    struct Case {
        const char* name;
        QStringList history;        // the ten entries as stored
        QStringList popupCaptions;  // visible items of PopupMenu1
        QStringList trayCaptions;   // visible items of the tray's History submenu
        bool trayItemsEnabled;
    };
    QStringList popupTen, gaps(10);
    for (int n = 1; n <= 10; ++n) popupTen << QStringLiteral("&%1 C:\\Folder%2").arg(n - 1).arg(n);
    gaps[1] = QStringLiteral("C:\\Two");
    gaps[4] = QStringLiteral("C:\\Five & more");
    const Case cases[] = {
        {"empty", QStringList(10), {}, {"Empty"}, false},
        {"one", QStringList{"C:\\Only"} + QStringList(9), {"&0 C:\\Only"}, {"C:\\Only"}, true},
        {"ten, digits 0 to 9 most recent first", tenFolders(), popupTen, tenFolders(), true},
        // Digits follow the position; the folder shows as written: its "&" is not a mnemonic.
        {"gaps",
         gaps,
         {"&1 C:\\Two", "&4 C:\\Five && more"},
         {"C:\\Two", "C:\\Five && more"},
         true},
        {"underscores stay",
         QStringList{"C:\\Letters_X", "C:\\_a_&_b"} + QStringList(8),
         {"&0 C:\\Letters_X", "&1 C:\\_a_&&_b"},
         {"C:\\Letters_X", "C:\\_a_&&_b"},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setEntries(kSectionHistory, c.history);
        TformKavro& win = create();
        EXPECT_EQ(visibleCaptions(ui(win).PopupMenu1), c.popupCaptions);
        const QMenu* tray = ui(win).PopUpMenu4->findChild<QMenu*>(QStringLiteral("History1"));
        ASSERT_NE(tray, nullptr);
        EXPECT_EQ(visibleCaptions(tray), c.trayCaptions);
        for (const QAction* item : tray->actions()) {
            if (item->isVisible()) {
                EXPECT_EQ(item->isEnabled(), c.trayItemsEnabled);
            }
        }
    }
}

// A very long folder is shortened in the middle in the window's and the tray's menus; the item
// still opens the whole folder.
TEST_F(HistoryMenus, AVeryLongFolderIsShortenedInTheMiddleOnlyWhereShown) {
    const QString longFolder = QStringLiteral("C:\\Start") + QString(300, QLatin1Char('x')) +
                               QStringLiteral("\\End of it");
    setEntries(kSectionHistory, {longFolder});
    setEntries(kSectionPermanentHistory, {longFolder});
    TformKavro& win = create();
    win.settings().CloseFormAfter = false;
    for (const QString& caption :
         {readText(ui(win).popup[1]->text()), readText(ui(win).ppopup[1]->text()),
          readText(ui(win).hist[1]->text()), readText(ui(win).phist[1]->text())}) {
        SCOPED_TRACE(caption.toStdString());
        EXPECT_LT(caption.size(), 120);
        EXPECT_TRUE(caption.contains(QStringLiteral("C:\\Start")));
        EXPECT_TRUE(caption.endsWith(QStringLiteral("\\End of it")));
        EXPECT_TRUE(caption.contains(QChar(0x2026)));
    }
    trigger(ui(win).hist[1]);
    trigger(ui(win).ppopup[1]);
    EXPECT_EQ(launcher.paths(), (QStringList{longFolder, longFolder}));
}

TEST_F(HistoryMenus, PermanentMenusFollowTheSlots) {
    setEntries(kSectionPermanentHistory, {"", "C:\\P2", "", "C:\\P2", "C:\\P5"});
    TformKavro& win = create();
    // The same folder in two slots shows twice; the digit is the slot's.
    EXPECT_EQ(visibleCaptions(ui(win).PopupMenu2),
              (QStringList{"&2 C:\\P2", "&4 C:\\P2", "&5 C:\\P5"}));
    EXPECT_EQ(visibleCaptions(ui(win).PopUpMenu4->findChild<QMenu*>(QStringLiteral("PHistory1"))),
              (QStringList{"C:\\P2", "C:\\P2", "C:\\P5"}));

    for (int n : {2, 4, 5}) {
        boxes.script({Answer::Yes});
        parts(win).pButtons().ClearP(n);
    }
    EXPECT_EQ(visibleCaptions(ui(win).PopupMenu2), QStringList());
    EXPECT_EQ(visibleCaptions(ui(win).PopUpMenu4->findChild<QMenu*>(QStringLiteral("PHistory1"))),
              QStringList{"Empty"});
    EXPECT_FALSE(ui(win).phist[1]->isEnabled());
}

TEST_F(HistoryMenus, ButtonsPopTheirMenusAtTheWindowFrameAndActivateAfterwards) {
    setEntries(kSectionHistory, {"C:\\A"});
    setEntries(kSectionPermanentHistory, {"C:\\P1"});
    TformKavro& win = create();
    toTray();
    ASSERT_TRUE(tray.shown);
    const QPoint frame = win.frameGeometry().topLeft();

    ui(win).Button6->click();
    ui(win).Button7->click();

    ASSERT_EQ(popups.size(), 2u);
    EXPECT_EQ(popups[0].menu, QStringLiteral("PopupMenu1"));
    EXPECT_EQ(popups[0].pos, frame + QPoint(40, 30));
    EXPECT_EQ(popups[1].menu, QStringLiteral("PopupMenu2"));
    EXPECT_EQ(popups[1].pos, frame + QPoint(100, 50));
    // With nothing chosen the window is still brought back.
    EXPECT_TRUE(win.isVisible());
    EXPECT_FALSE(tray.shown);
}

TEST_F(HistoryMenus, ChoosingAnEntryMovesItToTheFrontUnlessAPSlotHoldsIt) {
    setEntries(kSectionHistory, tenFolders());
    TformKavro& win = create();
    win.settings().CloseFormAfter = false;

    chooseInNextPopup(QStringLiteral("popup4"));  // access digit 3: entry 4
    ui(win).Button6->click();
    settle();
    EXPECT_EQ(launcher.paths(), QStringList{"C:\\Folder4"});
    QStringList expected = tenFolders();
    expected.move(3, 0);
    EXPECT_EQ(parts(win).opener().history(), expected);
    EXPECT_EQ(entries(kSectionHistory, 10), expected);
    EXPECT_EQ(readText(ui(win).popup[1]->text()), QStringLiteral("&0 C:\\Folder4"));

    // Bound to a P slot meanwhile: opened, and the history stays as it is.
    parts(win).pButtons().AssignAs(3, QStringLiteral("C:\\Folder7"));
    launcher.clear();
    trigger(ui(win).popup[7]);
    EXPECT_EQ(launcher.paths(), QStringList{"C:\\Folder7"});
    EXPECT_EQ(parts(win).opener().history(), expected);
    EXPECT_EQ(entries(kSectionHistory, 10), expected);

    // PHistory items open their slot and leave the history alone too.
    launcher.clear();
    trigger(ui(win).ppopup[3]);
    EXPECT_EQ(launcher.paths(), QStringList{"C:\\Folder7"});
    EXPECT_EQ(parts(win).opener().history(), expected);
}

TEST_F(HistoryMenus, TheChosenFolderIsTheEntryAtTheMomentOfTheChoice) {
    setEntries(kSectionHistory, {"C:\\Old"});
    TformKavro& win = create();
    win.settings().CloseFormAfter = false;
    // Reading the settings anew refreshes the list, not the menus: the caption still names
    // C:\Old.
    setEntries(kSectionHistory, {"C:\\New"});
    win.LoadSettings();
    ASSERT_EQ(readText(ui(win).hist[1]->text()), QStringLiteral("C:\\Old"));
    trigger(ui(win).hist[1]);
    EXPECT_EQ(launcher.paths(), QStringList{"C:\\New"});

    // An entry emptied behind a menu that was not refreshed opens nothing and records nothing.
    setEntries(kSectionHistory, QStringList(10));
    win.LoadSettings();
    launcher.clear();
    trigger(ui(win).popup[1]);
    trigger(ui(win).hist[1]);
    EXPECT_TRUE(launcher.requests.empty());
    EXPECT_EQ(parts(win).opener().history(), QStringList(10));
}

TEST_F(HistoryMenus, WithCloseFormAfterTheFolderClosesTheWindowAfterTheMenuHasActivatedIt) {
    setEntries(kSectionHistory, {"C:\\A", "C:\\B"});
    TformKavro& win = create();
    win.show();
    settle();  // the activation that showing brings, long over when a hand reaches the button
    chooseInNextPopup(QStringLiteral("popup2"));
    ui(win).Button6->click();
    settle();
    EXPECT_EQ(launcher.paths(), QStringList{"C:\\B"});
    // Had the folder been opened before the activation that follows the menu, the activation
    // would have brought the window straight back.
    EXPECT_FALSE(win.isVisible());
    EXPECT_TRUE(tray.shown);
}

TEST_F(HistoryMenus, ClearHistory) {
    const QStringList permanent{"C:\\P1", "", "", "", ""};
    for (Answer answer : {Answer::No, Answer::Yes}) {
        SCOPED_TRACE(answer == Answer::Yes ? "Yes" : "No");
        setEntries(kSectionHistory, tenFolders());
        setEntries(kSectionPermanentHistory, permanent);
        TformKavro& win = create();
        toTray();
        boxes.clear();
        boxes.script({answer});

        ui(win).butClearHistory->click();

        ASSERT_EQ(boxes.shown.size(), 1u);
        EXPECT_EQ(boxes.shown[0].kind, MessageBoxes::Kind::Confirm);
        EXPECT_EQ(boxes.shown[0].buttons, MessageBoxes::Buttons::YesNo);
        EXPECT_EQ(boxes.shown[0].text,
                  QStringLiteral("Are You sure You want to clear the history"));
        const QStringList expected = answer == Answer::Yes ? QStringList(10) : tenFolders();
        // Cleared values hold the empty text; they are not deleted.
        EXPECT_EQ(entries(kSectionHistory, 10), expected);
        EXPECT_EQ(parts(win).opener().history(), expected);
        EXPECT_EQ(entries(kSectionPermanentHistory, 5), permanent);
        if (answer == Answer::Yes) {
            EXPECT_EQ(visibleCaptions(ui(win).PopupMenu1), QStringList());
            EXPECT_EQ(ui(win).hist[1]->text(), QStringLiteral("Empty"));
            EXPECT_FALSE(ui(win).hist[1]->isEnabled());
        } else {
            EXPECT_EQ(visibleCaptions(ui(win).PopupMenu1).size(), 10);
        }
        // Either way the window is brought back.
        EXPECT_TRUE(win.isVisible());
        EXPECT_FALSE(tray.shown);
    }
}

// An empty list opens no menu at all, so nothing is left to take the keyboard: the keys go to
// the search edit.
TEST_F(HistoryMenus, EmptyListsOpenNoMenuAndLeaveTheFocusInTheSearchEdit) {
    TformKavro& win = create();
    win.show();
    for (QPushButton* button : {ui(win).Button6, ui(win).Button7}) {
        SCOPED_TRACE(button->objectName().toStdString());
        button->click();
        EXPECT_TRUE(popups.empty());
        EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
        EXPECT_EQ(win.focusWidget(), ui(win).txtSearchString);
    }
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 6),
                            ui(win).chkFullSearch->mapToGlobal(QPoint(5, 6)));
    QCoreApplication::sendEvent(ui(win).chkFullSearch, &event);
    EXPECT_TRUE(popups.empty());
}

TEST_F(HistoryMenus, FullSearchBoxPopsTheHistoryAtTheMouseAndReturnsTheFocus) {
    setEntries(kSectionHistory, {"C:\\A"});
    TformKavro& win = create();
    win.show();
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 6),
                            ui(win).chkFullSearch->mapToGlobal(QPoint(5, 6)));
    QCoreApplication::sendEvent(ui(win).chkFullSearch, &event);
    ASSERT_EQ(popups.size(), 1u);
    EXPECT_EQ(popups[0].menu, QStringLiteral("PopupMenu1"));
    EXPECT_EQ(popups[0].pos, ui(win).chkFullSearch->mapToGlobal(QPoint(5, 6)));

    ui(win).butClose->setFocus();
    ui(win).chkFullSearch->click();
    EXPECT_EQ(win.focusWidget(), ui(win).txtSearchString);
}

}  // namespace
}  // namespace kavro::test
