// The window's tray icon and the tray menu.
#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>

#include "QuickAccessFixture.h"
#include "components/TTrayIcon.h"
#include "settings/SettingsStore.h"
#include "settings/TformProp.h"
#include "window/AppInfo.h"
#include "window/MainPropHost.h"

namespace kavro::test {
namespace {

using Mouse = TrayBackend::Mouse;

class Tray : public QuickAccessTest {
  protected:
    // What a host reports for the user's actions on the icon.
    void singleClick() { tray.mouse(Mouse::LeftUp, tray.cursor); }
    void doubleClick() {  // XEmbed: release, double click, release
        tray.mouse(Mouse::LeftUp, tray.cursor);
        tray.mouse(Mouse::LeftDoubleClick, tray.cursor);
        tray.mouse(Mouse::LeftUp, tray.cursor);
    }
    void rightClick(QPoint at) {
        tray.cursor = at;
        tray.mouse(Mouse::RightUp, at);
    }
    bool restored() { return w().isVisible() && !tray.shown; }
};

TEST_F(Tray, MenuItemsInOrder) {
    TformKavro& win = create();
    QStringList names, captions;
    for (const QAction* item : win.PopUpMenu4->actions()) {
        names << item->objectName();
        captions << (item->isSeparator() ? QStringLiteral("-") : item->text());
    }
    EXPECT_EQ(names, (QStringList{"Properties1", "History1", "PHistory1", "Open1", "N1", "Exit1"}));
    EXPECT_EQ(captions,
              (QStringList{"P&roperties", "&History", "&PHistory", "&Activate", "-", "E&xit"}));
    EXPECT_EQ(win.TrayIcon1->PopupMenu, nullptr);
    EXPECT_FALSE(win.TrayIcon1->Icon().isNull());
    EXPECT_FALSE(win.TrayIcon1->Active());
    EXPECT_FALSE(static_cast<bool>(win.TrayIcon1->OnClick));  // a single click does nothing
}

TEST_F(Tray, EnteringTheTrayShowsTheIconWithTheWindowCaptionAsTip) {
    TformKavro& win = create();
    EXPECT_FALSE(tray.shown);
    toTray();
    EXPECT_FALSE(win.isVisible());
    EXPECT_TRUE(tray.shown);
    EXPECT_EQ(tray.toolTip, QLatin1Char(' ') + kApplicationTitle);
}

TEST_F(Tray, OnXEmbedASingleClickDoesNothingAndADoubleClickRestores) {
    TformKavro& win = create();
    toTray();
    singleClick();
    settle();
    EXPECT_FALSE(win.isVisible());
    EXPECT_TRUE(tray.shown);

    doubleClick();
    settle();
    EXPECT_TRUE(restored());
    EXPECT_EQ(win.focusWidget(), win.txtSearchString);
}

TEST_F(Tray, OnAStatusNotifierHostTheSingleActivationRestores) {
    tray.activation = true;
    TformKavro& win = create();
    toTray();
    singleClick();  // the host's primary activation
    settle();
    EXPECT_TRUE(restored());
    EXPECT_EQ(win.focusWidget(), win.txtSearchString);
}

TEST_F(Tray, RightClickShowsTheMenuAtTheCursorWithActivationHeldOff) {
    TformKavro& win = create();
    toTray();
    // The program's own activation while the menu is up must not restore the window.
    onPopup = [&win](QMenu*) { win.AppActivate(); };
    rightClick(QPoint(640, 470));

    ASSERT_EQ(popups.size(), 1u);
    EXPECT_EQ(popups[0].menu, QStringLiteral("PopUpMenu4"));
    EXPECT_EQ(popups[0].pos, QPoint(640, 470));
    EXPECT_FALSE(popups[0].activateAllowed);
    EXPECT_TRUE(win.ActivateAllowed);
    EXPECT_FALSE(win.isVisible());
    EXPECT_TRUE(tray.shown);
}

TEST_F(Tray, ActivateChosenInTheMenuRestoresTheWindow) {
    create();
    toTray();
    chooseInNextPopup(QStringLiteral("Open1"));
    rightClick(QPoint(10, 10));
    settle();
    EXPECT_TRUE(restored());
}

TEST_F(Tray, AHistoryFolderFromTheTrayWithCloseFormAfterKeepsTheProgramInTheTray) {
    setEntries(kSectionHistory, {"C:\\A", "C:\\B"});
    TformKavro& win = create();
    ASSERT_TRUE(win.appSettings.CloseFormAfter);
    toTray();
    chooseInNextPopup(QStringLiteral("hist2"));
    rightClick(QPoint(10, 10));
    settle();
    EXPECT_EQ(launcher.paths(), QStringList{"C:\\B"});
    EXPECT_EQ(win.HistoryEntries.mid(0, 2), (QStringList{"C:\\B", "C:\\A"}));
    EXPECT_FALSE(win.isVisible());
    EXPECT_TRUE(tray.shown);
}

TEST_F(Tray, APHistoryFolderFromTheTrayWithoutCloseFormAfterBringsTheWindowBack) {
    setEntries(kSectionPermanentHistory, {"", "C:\\P2"});
    TformKavro& win = create();
    win.appSettings.CloseFormAfter = false;
    toTray();
    chooseInNextPopup(QStringLiteral("phist2"));
    rightClick(QPoint(10, 10));
    settle();
    EXPECT_EQ(launcher.paths(), QStringList{"C:\\P2"});
    EXPECT_TRUE(restored());
}

TEST_F(Tray, PropertiesFromTheTrayShowTheDialogAloneUntilItCloses) {
    TformKavro& win = create();
    MainPropHost host(win);
    TformProp prop(host, drives, &win);
    win.setPropDialog(&prop);
    toTray();

    // Runs once the dialog is up: what a double click on the icon does then, and Cancel.
    bool whileOpen = false;
    QTimer probe;
    probe.setInterval(5);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        if (!prop.isVisible()) return;
        probe.stop();
        whileOpen = true;
        EXPECT_TRUE(win.PropFromTray);
        EXPECT_FALSE(win.isVisible());
        doubleClick();
        EXPECT_TRUE(prop.isVisible());
        EXPECT_FALSE(win.isVisible());
        EXPECT_TRUE(tray.shown);
        prop.butCancel->click();
    });
    probe.start();

    chooseInNextPopup(QStringLiteral("Properties1"));
    rightClick(QPoint(10, 10));
    settle();

    EXPECT_TRUE(whileOpen);
    EXPECT_FALSE(prop.isVisible());
    EXPECT_FALSE(win.PropFromTray);
    EXPECT_TRUE(restored());
    win.setPropDialog(nullptr);
}

TEST_F(Tray, ExitFromTheTrayMenuWritesThePositions) {
    TformKavro& win = create();
    win.move(123, 77);
    toTray();
    chooseInNextPopup(QStringLiteral("Exit1"));
    rightClick(QPoint(10, 10));
    settle();
    EXPECT_TRUE(win.ExitRequested);
    EXPECT_EQ(value(kSectionGeneral, QStringLiteral("LeftPos")), QStringLiteral("123"));
    EXPECT_EQ(value(kSectionGeneral, QStringLiteral("TopPos")), QStringLiteral("77"));
    EXPECT_EQ(value(kSectionGeneral, QStringLiteral("PropLeftPos")), QStringLiteral("225"));
    EXPECT_EQ(value(kSectionGeneral, QStringLiteral("PropTopPos")), QStringLiteral("209"));
}

}  // namespace
}  // namespace kavro::test
