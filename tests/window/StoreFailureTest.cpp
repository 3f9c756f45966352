// Store failures end the operation where they happen: what was done before stays done, and the
// general error report shows the store's message.
#include <QAction>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRect>
#include <QSettings>

#include "QuickAccessFixture.h"
#include "components/TTrayIcon.h"
#include "settings/SettingsStore.h"

namespace kavro::test {
namespace {

using StoreFailure = QuickAccessTest;
using Answer = MessageBoxes::Answer;

TEST_F(StoreFailure, ClearingTheHistoryChangesNothingWhenTheFirstWriteFails) {
    setEntries(kSectionHistory, {"C:\\a", "C:\\b"});
    TformKavro& win = create();
    toTray();
    boxes.clear();
    boxes.script({Answer::Yes});
    breakSettingsFile();

    ui(win).butClearHistory->click();

    EXPECT_EQ(boxes.texts(), (QStringList{"Are You sure You want to clear the history",
                                          "Failed to set data for 'Entry1'."}));
    EXPECT_EQ(parts(win).opener().history().mid(0, 2), (QStringList{"C:\\a", "C:\\b"}));
    // Neither the menus are refreshed nor the window brought back.
    EXPECT_TRUE(ui(win).popup[1]->isVisible());
    EXPECT_TRUE(tray.shown);
}

TEST_F(StoreFailure, AssigningAPSlotKeepsTheNewFolderInForceButUnstored) {
    TformKavro& win = create();
    breakSettingsFile();
    win.guarded([&win] { parts(win).pButtons().AssignAs(2, QStringLiteral("C:\\Work")); });
    EXPECT_EQ(boxes.texts(), QStringList{"Failed to set data for 'Entry2'."});
    EXPECT_EQ(parts(win).pButtons().entries()[1], QStringLiteral("C:\\Work"));
    EXPECT_TRUE(ui(win).butP2->isEnabled());
    EXPECT_EQ(readText(ui(win).AssignasP[2]->text()), QStringLiteral("Replace P2=C:\\Work"));
}

TEST_F(StoreFailure, ClearingAPSlotEmptiesItButLeavesTheDisplayAsItWas) {
    setEntries(kSectionPermanentHistory, {"C:\\One"});
    TformKavro& win = create();
    breakSettingsFile();
    boxes.script({Answer::Yes});
    trigger(ui(win).ClearP1[1]);
    EXPECT_EQ(boxes.texts(), (QStringList{"Sure to clear P1", "Failed to set data for 'Entry1'."}));
    EXPECT_EQ(parts(win).pButtons().entries()[0], QString());
    EXPECT_TRUE(ui(win).butP1->isEnabled());
    EXPECT_TRUE(ui(win).ppopup[1]->isVisible());
    // The button and both menu items still show; choosing any of them opens nothing and leaves
    // the history alone.
    const QStringList history = parts(win).opener().history();
    ui(win).butP1->click();
    trigger(ui(win).ppopup[1]);
    trigger(ui(win).phist[1]);
    EXPECT_TRUE(launcher.requests.empty());
    EXPECT_EQ(parts(win).opener().history(), history);
}

TEST_F(StoreFailure, AssigningAnSButtonHasChangedTheButtonWhenTheWriteFails) {
    TformKavro& win = create();
    ui(win).txtSearchString->setText(QStringLiteral("temp"));
    breakSettingsFile();
    trigger(findItem(ui(win).PopupMenu5, QStringLiteral("AssignasS81")));
    EXPECT_EQ(boxes.texts(), QStringList{"Failed to set data for 'Entry1'."});
    EXPECT_EQ(parts(win).sButtons().entries()[0], QStringLiteral("temp"));
    EXPECT_TRUE(ui(win).butS8->isEnabled());
    EXPECT_EQ(ui(win).butS8->toolTip(), QStringLiteral("Search for: temp"));
}

TEST_F(StoreFailure, AddingToAGroupKeepsWhatWasAddedBeforeADamagedEntry) {
    TformKavro& win = create();
    setEntries(kSectionMbutton1, {"C:\\first", ""});
    setValue(kSectionMbutton2, QStringLiteral("Entry1"), QStringLiteral("C:\\other"));
    {
        // Entry3 holds a value that is not text: the scan for the second folder fails on it.
        QSettings ini(iniPath(), QSettings::IniFormat);
        ini.setValue(QStringLiteral("Mbutton1/Entry3"), QRect(1, 2, 3, 4));
    }
    list({"C:\\a", "C:\\b"}, {0, 1});
    ui(win).butM6->setEnabled(false);

    trigger(ui(win).AddtoM6);

    EXPECT_EQ(boxes.texts(), QStringList{"Invalid data type for 'Entry3'."});
    EXPECT_EQ(value(kSectionMbutton1, QStringLiteral("Entry2")), QStringLiteral("C:\\a"));
    // The buttons are not updated.
    EXPECT_FALSE(ui(win).butM6->isEnabled());
    EXPECT_FALSE(ui(win).butM7->isEnabled());
}

TEST_F(StoreFailure, AssigningAllToAGroupStopsAtTheFirstWrite) {
    setEntries(kSectionMbutton1, {"C:\\kept"});
    TformKavro& win = create();
    list({});
    breakSettingsFile();
    trigger(ui(win).AssignallinlistboxtoM6);
    EXPECT_EQ(boxes.texts(), QStringList{"Failed to set data for 'Entry1'."});
    EXPECT_TRUE(ui(win).butM6->isEnabled());  // not updated
}

}  // namespace
}  // namespace kavro::test
