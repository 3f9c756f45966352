// The window's tray icon and the tray menu.
#include <QAction>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>
#include <functional>

#include "QuickAccessFixture.h"
#include "components/TTrayIcon.h"
#include "prop/TformProp.h"
#include "settings/SettingsStore.h"
#include "window/AppInfo.h"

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
            activateAllowedInMenu = parts(w()).tray().activateAllowed();
            // The program becomes the active application while the menu is up.
            emit qGuiApp->applicationStateChanged(Qt::ApplicationActive);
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
    EXPECT_TRUE(parts(win).tray().activateAllowed());
    EXPECT_FALSE(win.isVisible());
    EXPECT_TRUE(tray.shown);
    EXPECT_TRUE(popups.empty());  // the window popped nothing up itself
}

// A StatusNotifierItem host that calls ContextMenu asks the program to show the menu itself:
// the call returns with the menu up (the host waits for the answer), at the cursor.
TEST_F(Tray, AHostThatAsksForTheMenuGetsItAtTheCursor) {
    tray.activation = true;
    tray.hostShowsMenu = false;
    TformKavro& win = create();
    toTray();
    rightClick(QPoint(640, 470));
    EXPECT_TRUE(ui(win).PopUpMenu4->isVisible());
    EXPECT_EQ(ui(win).PopUpMenu4->pos(), QPoint(640, 470));
    ui(win).PopUpMenu4->close();
    settle();
    EXPECT_FALSE(win.isVisible());
    EXPECT_TRUE(tray.shown);
}

// A StatusNotifierItem host that draws the menu itself need not report it closed (Xfce's panel
// never does): every way back still brings the window.
TEST_F(Tray, AHostThatNeverReportsTheMenuClosedDoesNotLockTheWindowOut) {
    const struct {
        const char* name;
        std::function<void()> back;
    } ways[] = {
        {"a click on the icon", [this] { singleClick(); }},
        {"Activate", [this] { trigger(findItem(ui(w()).PopUpMenu4, QStringLiteral("Open1"))); }},
        {"a second start", [this] { w().AppActivate(); }},
    };
    tray.activation = true;
    for (const auto& way : ways) {
        SCOPED_TRACE(way.name);
        TformKavro& win = create();
        toTray();
        emit ui(win).PopUpMenu4->aboutToShow();  // the host reads the menu; no close follows
        settle();
        way.back();
        settle();
        EXPECT_TRUE(restored());
    }
}

// The desktop gets its notification area after the program started: the window minimised for
// want of one goes there, and back to the task bar when it goes away.
TEST_F(Tray, ANotificationAreaThatAppearsLaterIsUsed) {
    trayAvailable = false;
    TformKavro& win = create();
    toTray();
    EXPECT_TRUE(win.isMinimized());
    EXPECT_FALSE(tray.shown);

    trayAvailable = true;
    tray.announce(true);
    settle();
    EXPECT_FALSE(win.isVisible());
    EXPECT_TRUE(tray.shown);

    trayAvailable = false;
    tray.announce(false);
    settle();
    EXPECT_TRUE(win.isVisible());
    EXPECT_TRUE(win.isMinimized());
    EXPECT_FALSE(tray.shown);

    // Brought back meanwhile, the window stays where it is when a tray appears again.
    win.AppActivate();
    settle();
    trayAvailable = true;
    tray.announce(true);
    settle();
    EXPECT_TRUE(restored());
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
    EXPECT_EQ(parts(win).opener().history().mid(0, 2), (QStringList{"C:\\B", "C:\\A"}));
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
    PropHost& host = win.propHost();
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
        EXPECT_TRUE(parts(win).tray().activateAllowed());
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
