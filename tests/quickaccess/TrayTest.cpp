// The window's tray icon and the tray menu.
#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>

#include "QuickAccessFixture.h"
#include "components/TTrayIcon.h"
#include "prop/TformProp.h"
#include "settings/SettingsStore.h"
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
    void rightClick(QPoint at = QPoint(10, 10)) {
        tray.cursor = at;
        tray.mouse(Mouse::RightUp, at);
        tray.chooseInMenu = nullptr;
    }
    // The next right click chooses this item in the tray menu that the host shows; records
    // ActivateAllowed while the menu is up.
    void chooseInTrayMenu(const QString& itemName) {
        tray.chooseInMenu = [this, itemName](QMenu* menu) -> QAction* {
            activateAllowedInMenu = w().tray().activateAllowed();
            w().AppActivate();  // the program's own activation while the menu is up
            QAction* item = findItem(menu, itemName);
            EXPECT_NE(item, nullptr) << itemName.toStdString();
            return item;
        };
    }
    bool restored() { return w().isVisible() && !tray.shown; }

    bool activateAllowedInMenu = true;
};

TEST_F(Tray, MenuItemsInOrder) {
    TformKavro& win = create();
    QStringList names, captions;
    for (const QAction* item : ui(win).PopUpMenu4->actions()) {
        names << item->objectName();
        captions << (item->isSeparator() ? QStringLiteral("-") : item->text());
    }
    EXPECT_EQ(names, (QStringList{"Properties1", "History1", "PHistory1", "Open1", "N1", "Exit1"}));
    EXPECT_EQ(captions,
              (QStringList{"P&roperties", "&History", "&PHistory", "&Activate", "-", "E&xit"}));
    // The menu is the icon's own and is offered to the host, which shows it on a right click.
    EXPECT_EQ(ui(win).TrayIcon1->PopupMenu(), ui(win).PopUpMenu4);
    EXPECT_EQ(tray.menu, ui(win).PopUpMenu4);
    EXPECT_FALSE(ui(win).TrayIcon1->Icon().isNull());
    EXPECT_FALSE(ui(win).TrayIcon1->Active());
    EXPECT_FALSE(static_cast<bool>(ui(win).TrayIcon1->OnClick()));  // a single click does nothing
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
    EXPECT_EQ(win.focusWidget(), ui(win).txtSearchString);
}

TEST_F(Tray, OnAStatusNotifierHostTheSingleActivationRestores) {
    tray.activation = true;
    TformKavro& win = create();
    toTray();
    singleClick();  // the host's primary activation
    settle();
    EXPECT_TRUE(restored());
    EXPECT_EQ(win.focusWidget(), ui(win).txtSearchString);
}

TEST_F(Tray, WhileTheHostShowsTheMenuActivationIsHeldOff) {
    TformKavro& win = create();
    toTray();
    chooseInTrayMenu(QStringLiteral("N1"));  // the separator: nothing is chosen
    rightClick();
    settle();
    EXPECT_FALSE(activateAllowedInMenu);
    EXPECT_TRUE(win.tray().activateAllowed());
    EXPECT_FALSE(win.isVisible());
    EXPECT_TRUE(tray.shown);
    EXPECT_TRUE(popups.empty());  // the window popped nothing up itself
}

// A StatusNotifierItem host that calls ContextMenu asks the program to show the menu itself.
TEST_F(Tray, AHostThatAsksForTheMenuGetsItAtTheCursor) {
    tray.activation = true;
    tray.hostShowsMenu = false;
    TformKavro& win = create();
    toTray();
    QPoint shownAt;
    bool allowedWhileShown = true;
    QObject::connect(ui(win).PopUpMenu4, &QMenu::aboutToShow, &win, [&] {
        QTimer::singleShot(0, ui(win).PopUpMenu4, [&] {
            shownAt = ui(win).PopUpMenu4->pos();
            allowedWhileShown = win.tray().activateAllowed();
            ui(win).PopUpMenu4->close();
        });
    });
    rightClick(QPoint(640, 470));
    EXPECT_EQ(shownAt, QPoint(640, 470));
    EXPECT_FALSE(allowedWhileShown);
    EXPECT_TRUE(win.tray().activateAllowed());
    EXPECT_FALSE(win.isVisible());
}

TEST_F(Tray, ActivateChosenInTheMenuRestoresTheWindow) {
    create();
    toTray();
    chooseInTrayMenu(QStringLiteral("Open1"));
    rightClick();
    settle();
    EXPECT_TRUE(restored());
}

TEST_F(Tray, AHistoryFolderFromTheTrayWithCloseFormAfterKeepsTheProgramInTheTray) {
    setEntries(kSectionHistory, {"C:\\A", "C:\\B"});
    TformKavro& win = create();
    ASSERT_TRUE(win.settings().CloseFormAfter);
    toTray();
    chooseInTrayMenu(QStringLiteral("hist2"));
    rightClick();
    settle();
    EXPECT_EQ(launcher.paths(), QStringList{"C:\\B"});
    EXPECT_EQ(win.opener().history().mid(0, 2), (QStringList{"C:\\B", "C:\\A"}));
    EXPECT_FALSE(win.isVisible());
    EXPECT_TRUE(tray.shown);
}

TEST_F(Tray, APHistoryFolderFromTheTrayWithoutCloseFormAfterBringsTheWindowBack) {
    setEntries(kSectionPermanentHistory, {"", "C:\\P2"});
    TformKavro& win = create();
    win.settings().CloseFormAfter = false;
    toTray();
    chooseInTrayMenu(QStringLiteral("phist2"));
    rightClick();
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
        EXPECT_TRUE(win.propFromTray());
        EXPECT_FALSE(win.isVisible());
        // The dialog blocks no other window, so the icon's own window still gets its clicks.
        EXPECT_EQ(prop.windowModality(), Qt::WindowModal);
        doubleClick();
        EXPECT_TRUE(prop.isVisible());
        EXPECT_FALSE(win.isVisible());
        EXPECT_TRUE(tray.shown);
        // The tray menu still opens; choosing Properties again only finds the dialog.
        chooseInTrayMenu(QStringLiteral("Properties1"));
        rightClick();
        settle();
        EXPECT_TRUE(prop.isVisible());
        EXPECT_FALSE(win.isVisible());
        EXPECT_TRUE(win.tray().activateAllowed());
        prop.findChild<QPushButton*>(QStringLiteral("butCancel"))->click();
    });
    probe.start();

    chooseInTrayMenu(QStringLiteral("Properties1"));
    rightClick();
    settle();

    EXPECT_TRUE(whileOpen);
    EXPECT_EQ(prop.windowModality(), Qt::ApplicationModal);  // as the Properties button opens it
    EXPECT_FALSE(prop.isVisible());
    EXPECT_FALSE(win.propFromTray());
    EXPECT_TRUE(restored());
    win.setPropDialog(nullptr);
}

TEST_F(Tray, ExitFromTheTrayMenuWritesThePositions) {
    TformKavro& win = create();
    win.move(123, 77);
    toTray();
    chooseInTrayMenu(QStringLiteral("Exit1"));
    rightClick();
    settle();
    EXPECT_TRUE(win.exitRequested());
    EXPECT_EQ(value(kSectionGeneral, QStringLiteral("LeftPos")), QStringLiteral("123"));
    EXPECT_EQ(value(kSectionGeneral, QStringLiteral("TopPos")), QStringLiteral("77"));
    EXPECT_EQ(value(kSectionGeneral, QStringLiteral("PropLeftPos")), QStringLiteral("225"));
    EXPECT_EQ(value(kSectionGeneral, QStringLiteral("PropTopPos")), QStringLiteral("209"));
}

}  // namespace
}  // namespace kavro::test
