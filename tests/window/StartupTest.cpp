// Start-up reads and repairs, and the close handling.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <functional>
#include <new>
#include <stdexcept>

#include "KavroVersion.h"
#include "WindowHarness.h"
#include "components/PathDisplay.h"
#include "components/TTrayIcon.h"
#include "settings/SettingsStore.h"

namespace kavro::test {
namespace {

// Has no SetUp of its own: start-up reads the settings while the window is created, so each test
// stores its values first and calls createWindow afterwards.
class Startup : public ::testing::Test, public WindowHarness {};

// Builds the expected slot names in the order in which keys() returns them. That order is by text,
// so Entry10 comes before Entry2 and the sort is needed for ten slots.
QStringList entries(int count) {
    QStringList names;
    for (int n = 1; n <= count; ++n) names << QStringLiteral("Entry%1").arg(n);
    names.sort();
    return names;
}

// With no settings stored, the start must create all six sections itself. General gets its seven
// defaults, and the slot sections get their full number of empty entries.
TEST_F(Startup, FirstStartWritesTheDefaultsAndEmptySlots) {
    // Given without a closing backslash, so the stored DataPath shows that the start adds one.
    windowsDirectory = QStringLiteral("C:\\WINDOWS");
    TformKavro& w = createWindow();

    EXPECT_EQ(groups(), (QStringList{"General", "History", "Mbutton1", "Mbutton2",
                                     "Permanent History", "Sbutton"}));
    QStringList general{"Drives",         "DataPath",   "FileManager", "UseExplorer",
                        "CloseFormAfter", "FullSearch", "StayInTray"};
    general.sort();
    EXPECT_EQ(keys(QStringLiteral("General")), general);
    const std::pair<const char*, const char*> values[] = {
        {"Drives", "C"},      {"DataPath", "C:\\WINDOWS\\"}, {"FileManager", "explorer.exe /n,/e,"},
        {"UseExplorer", "0"}, {"CloseFormAfter", "1"},       {"FullSearch", "0"},
        {"StayInTray", "1"}};
    for (const auto& [name, text] : values) {
        SCOPED_TRACE(name);
        EXPECT_EQ(value(kSectionGeneral, QString::fromLatin1(name)), QString::fromLatin1(text));
    }

    // The number of slots in each section. Together with the ten buttons below it fixes which
    // sections feed buttons: five permanent folders, two M entries and three S entries, while the
    // ten history slots have none.
    const std::pair<QString, int> slotCases[] = {{kSectionPermanentHistory, 5},
                                                 {kSectionHistory, 10},
                                                 {kSectionSbutton, 3},
                                                 {kSectionMbutton1, 1},
                                                 {kSectionMbutton2, 1}};
    for (const auto& [section, count] : slotCases) {
        SCOPED_TRACE(section.toStdString());
        // keys() takes the bare group name, as in "General" above, so the first ten characters of
        // the section constant are cut off.
        EXPECT_EQ(keys(section.mid(10)), entries(count));
        // An empty slot is stored as an empty text. A key that was not written would read as
        // kMissingMarker and fail here.
        for (int n = 1; n <= count; ++n) EXPECT_EQ(value(section, entryName(n)), QString());
    }
    // A button without a stored text has nothing to open or search for, so all ten start disabled.
    for (QPushButton* b : {ui(w).butP1, ui(w).butP2, ui(w).butP3, ui(w).butP4, ui(w).butP5,
                           ui(w).butM6, ui(w).butM7, ui(w).butS8, ui(w).butS9, ui(w).butS0})
        EXPECT_FALSE(b->isEnabled()) << b->objectName().toStdString();
    EXPECT_EQ(w.settings().DataPath, QStringLiteral("C:\\WINDOWS\\"));
    EXPECT_TRUE(w.formCreated());
    EXPECT_FALSE(w.exitRequested());
}

// The first window writes the defaults and is destroyed; the second must then treat the section as
// existing and leave its values alone, even one it cannot read.
TEST_F(Startup, SecondStartRewritesNoGeneralValue) {
    createWindow();
    destroyWindow();
    // Values changed behind the program's back must survive the next start.
    setValue(kSectionGeneral, QStringLiteral("Drives"), QStringLiteral("CD"));
    // Stored without a closing separator on purpose: only a path taken from the Windows directory
    // gets one added.
    setValue(kSectionGeneral, QStringLiteral("DataPath"), QStringLiteral("D:\\data"));
    setValue(kSectionGeneral, QStringLiteral("CloseFormAfter"), QStringLiteral("yes"));
    // A changed Windows directory must have no effect once a DataPath is stored.
    windowsDirectory = QStringLiteral("C:\\OTHER\\");
    TformKavro& w = createWindow();
    EXPECT_EQ(value(kSectionGeneral, QStringLiteral("Drives")), QStringLiteral("CD"));
    EXPECT_EQ(value(kSectionGeneral, QStringLiteral("CloseFormAfter")), QStringLiteral("yes"));
    // A stored DataPath is used exactly as stored.
    EXPECT_EQ(w.settings().DataPath, QStringLiteral("D:\\data"));
    // An unreadable Boolean takes its default.
    EXPECT_TRUE(w.settings().CloseFormAfter);
    EXPECT_EQ(w.settings().Drives, QStringLiteral("CD"));
}

TEST_F(Startup, DataPathFallsBackAndGetsItsSeparator) {
    // A separator is added only where none stands at the end, and a forward slash counts as one.
    // The two long paths lie at the edge: 3 + 258 is 261 characters before the separator is added,
    // while 3 + 257 is 260 and passes that length only through the added backslash.
    const std::pair<QString, QString> cases[] = {
        {QStringLiteral("C:\\WINDOWS"), QStringLiteral("C:\\WINDOWS\\")},
        {QStringLiteral("C:\\WINDOWS\\"), QStringLiteral("C:\\WINDOWS\\")},
        {QStringLiteral("/srv/kavro/"), QStringLiteral("/srv/kavro/")},
        {QString(), QStringLiteral("c:\\")},
        // Longer than 260 characters: still the data folder, not the root of drive C.
        {QStringLiteral("C:\\") + QString(258, QLatin1Char('x')),
         QStringLiteral("C:\\") + QString(258, QLatin1Char('x')) + QLatin1Char('\\')},
        {QStringLiteral("C:\\") + QString(257, QLatin1Char('x')),
         QStringLiteral("C:\\") + QString(257, QLatin1Char('x')) + QLatin1Char('\\')},
    };
    for (const auto& [dir, expected] : cases) {
        SCOPED_TRACE(dir.toStdString());
        windowsDirectory = dir;
        TformKavro& w = createWindow();
        EXPECT_EQ(w.settings().DataPath, expected);
        destroyWindow();
        // Without the General section the next window is a first start again and derives DataPath
        // anew. Otherwise it would reuse the path stored in this pass.
        SettingsStore(iniPath()).EraseSection(kSectionGeneral);
    }
}

TEST_F(Startup, SlotsAreReadRepairedAndSetTheButtons) {
    setValue(kSectionGeneral, QStringLiteral("Drives"), QStringLiteral("C"));
    setValue(kSectionSbutton, entryName(1), QStringLiteral("temp"));
    setValue(kSectionSbutton, entryName(2), QStringLiteral("ErRoR"));
    setValue(kSectionMbutton2, entryName(1), QStringLiteral("C:\\Work"));
    setValue(kSectionHistory, entryName(3), QStringLiteral("C:\\Temp"));
    setValue(kSectionPermanentHistory, entryName(5), QStringLiteral("C:\\P5"));
    TformKavro& w = createWindow();

    EXPECT_EQ(parts(w).sButtons().entries(), (QStringList{"temp", "", ""}));
    EXPECT_TRUE(ui(w).butS8->isEnabled());
    EXPECT_FALSE(ui(w).butS9->isEnabled());
    EXPECT_FALSE(ui(w).butS0->isEnabled());
    EXPECT_EQ(ui(w).butS8->toolTip(), QStringLiteral("Search for: temp"));
    EXPECT_EQ(ui(w).butS9->toolTip(), QStringLiteral("Search for: "));
    EXPECT_EQ(ui(w).butS0->toolTip(), QStringLiteral("Search for: "));
    // The marker text counts as missing and is overwritten.
    EXPECT_EQ(value(kSectionSbutton, entryName(2)), QString());
    EXPECT_FALSE(ui(w).butM6->isEnabled());
    EXPECT_TRUE(ui(w).butM7->isEnabled());
    EXPECT_EQ(parts(w).opener().history().size(), 10);
    EXPECT_EQ(parts(w).opener().history()[2], QStringLiteral("C:\\Temp"));
    EXPECT_EQ(parts(w).pButtons().entries(), (QStringList{"", "", "", "", "C:\\P5"}));
    // Not a first start: the General section keeps only what was there.
    EXPECT_EQ(keys(QStringLiteral("General")), QStringList{"Drives"});
}

TEST_F(Startup, AStoreErrorAtStartIsReportedAndTheWindowGoesOn) {
    QFile ini(iniPath());
    ASSERT_TRUE(QDir().mkpath(QFileInfo(iniPath()).path()));
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write("[General]\nDrives=C\nLeftPos=@Rect(1 2 3 4)\n");
    ini.close();
    TformKavro& w = createWindow();
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text, QStringLiteral("Invalid data type for 'LeftPos'."));
    EXPECT_EQ(boxes.shown[0].title, QStringLiteral("Kavro v" KAVRO_VERSION));
    EXPECT_EQ(w.windowTitle(), QStringLiteral(" Kavro v" KAVRO_VERSION));
    // The window works with what it has.
    boxes.clear();
    parts(w).opener().OpenFolder(QStringLiteral("C:\\A"), false, false);
    EXPECT_EQ(parts(w).opener().history().size(), 10);
    EXPECT_EQ(parts(w).opener().history().first(), QStringLiteral("C:\\A"));
    EXPECT_EQ(launcher.paths(), QStringList{"C:\\A"});
}

// guarded catches what the operation throws and shows one box. A text without a full stop gets
// one, and std::bad_alloc has its own wording in place of the library's text.
TEST_F(Startup, EveryErrorOfAnOperationReachesTheGeneralReport) {
    TformKavro& w = createWindow();
    const std::pair<std::function<void()>, const char*> cases[] = {
        {[] { throw StoreError(QStringLiteral("Failed to set data for 'Entry3'")); },
         "Failed to set data for 'Entry3'."},
        {[] { throw std::bad_alloc(); }, "Out of memory."},
        {[] { throw std::runtime_error("Resource temporarily unavailable"); },
         "Resource temporarily unavailable."},
    };
    for (const auto& [operation, report] : cases) {
        SCOPED_TRACE(report);
        boxes.clear();
        w.guarded(operation);
        ASSERT_EQ(boxes.shown.size(), 1u);
        EXPECT_EQ(boxes.shown[0].text, QString::fromLatin1(report));
        EXPECT_EQ(boxes.shown[0].title, QStringLiteral("Kavro v" KAVRO_VERSION));
    }
}

TEST_F(Startup, PositionsAndSwitchesApply) {
    setValue(kSectionGeneral, QStringLiteral("LeftPos"), QStringLiteral("-40"));
    // The dollar sign marks a hexadecimal number, so $20 becomes 32. The negative LeftPos is kept
    // as it is and not moved onto the screen.
    setValue(kSectionGeneral, QStringLiteral("TopPos"), QStringLiteral("$20"));
    setValue(kSectionGeneral, QStringLiteral("FullSearch"), QStringLiteral("1"));
    TformKavro& w = createWindow();
    EXPECT_EQ(w.pos(), QPoint(-40, 32));
    EXPECT_TRUE(ui(w).chkFullSearch->isChecked());
    destroyWindow();
    // With the stored values gone, the next window has to fall back to the design position and an
    // unchecked box.
    SettingsStore(iniPath()).EraseSection(kSectionGeneral);
    TformKavro& fresh = createWindow();
    EXPECT_EQ(fresh.pos(), QPoint(TformKavro::DesignLeft, TformKavro::DesignTop));
    EXPECT_FALSE(ui(fresh).chkFullSearch->isChecked());
}

// The offscreen platform's one screen: a stored place on it is kept, one on no screen opens
// with the whole window on it, and the exit stores where the window then is.
TEST_F(Startup, StoredPlaceOnNoScreenOpensOnTheScreen) {
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    struct Case {
        const char* name;
        QPoint stored;
        bool kept;
    };
    const Case cases[] = {
        {"inside", {40, 30}, true},
        {"partly off to the left", {-300, 30}, true},
        {"far right and below", {screen.right() + 5000, screen.bottom() + 3000}, false},
        {"far left and above", {-5000, -3000}, false},
        {"title out of reach at the right edge", {screen.right() - 10, 30}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setValue(kSectionGeneral, QStringLiteral("LeftPos"), QString::number(c.stored.x()));
        setValue(kSectionGeneral, QStringLiteral("TopPos"), QString::number(c.stored.y()));
        TformKavro& w = createWindow();
        if (c.kept) {
            EXPECT_EQ(w.pos(), c.stored);
        } else {
            EXPECT_EQ(screen.intersected(w.frameGeometry()), w.frameGeometry());
        }
        const QPoint opened = w.pos();
        w.requestExit();
        EXPECT_EQ(value(kSectionGeneral, QStringLiteral("LeftPos")), QString::number(opened.x()));
        EXPECT_EQ(value(kSectionGeneral, QStringLiteral("TopPos")), QString::number(opened.y()));
        destroyWindow();
    }
}

struct CloseCase {
    const char* name;
    bool stayInTray;
    bool exitButton;
    bool ends;
};

// The close box obeys StayInTray, while the Exit button ends the program whatever that setting
// says. Only an ending writes the positions; hiding leaves the settings untouched.
TEST_F(Startup, CloseHidesInTheTrayOrEndsWritingThePositions) {
    const CloseCase cases[] = {
        {"close box, stay in tray", true, false, false},
        {"close box, no tray", false, false, true},
        {"Exit, stay in tray", true, true, true},
    };
    for (const CloseCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Removes the positions written by an ending case, so that a missing LeftPos in a later
        // case really means that nothing was written.
        SettingsStore(iniPath()).EraseSection(kSectionGeneral);
        setValue(kSectionGeneral, QStringLiteral("StayInTray"),
                 c.stayInTray ? QStringLiteral("1") : QStringLiteral("0"));
        TformKavro& w = createWindow();
        w.show();
        w.move(111, 222);
        // Changes one of the two dialog positions in memory only. Both must be written at the end:
        // the changed one as 7, and the other with the 209 it had from the start.
        w.settings().PropLeftPos = 7;
        QSignalSpy ended(&w, &TformKavro::programEnded);
        if (c.exitButton)
            ui(w).butClose->click();
        else
            w.close();
        EXPECT_EQ(ended.count(), c.ends ? 1 : 0);
        EXPECT_TRUE(w.isHidden());
        ASSERT_NE(ui(w).TrayIcon1, nullptr);
        // The tray icon is active exactly while the hidden window can still be brought back, and
        // it is gone once the program has ended.
        EXPECT_EQ(ui(w).TrayIcon1->Active(), !c.ends);
        if (c.ends) {
            EXPECT_EQ(value(kSectionGeneral, QStringLiteral("LeftPos")), QStringLiteral("111"));
            EXPECT_EQ(value(kSectionGeneral, QStringLiteral("TopPos")), QStringLiteral("222"));
            EXPECT_EQ(value(kSectionGeneral, QStringLiteral("PropLeftPos")), QStringLiteral("7"));
            EXPECT_EQ(value(kSectionGeneral, QStringLiteral("PropTopPos")), QStringLiteral("209"));
        } else {
            EXPECT_EQ(value(kSectionGeneral, QStringLiteral("LeftPos")), kMissingMarker);
        }
    }
}

// Hiding needs a tray icon as the way back. Without a notification area the close box only
// minimises the window, writes no position and leaves the Exit button as the way to end.
TEST_F(Startup, WithoutANotificationAreaTheClosedWindowStaysInTheTaskBar) {
    trayAvailable = false;
    TformKavro& w = createWindow();
    w.show();
    QSignalSpy ended(&w, &TformKavro::programEnded);
    w.close();
    EXPECT_EQ(ended.count(), 0);
    EXPECT_FALSE(w.isHidden());
    EXPECT_TRUE(w.isMinimized());
    ASSERT_NE(ui(w).TrayIcon1, nullptr);
    EXPECT_FALSE(ui(w).TrayIcon1->Active());
    EXPECT_EQ(value(kSectionGeneral, QStringLiteral("LeftPos")), kMissingMarker);

    // The window was minimised and not hidden, so an activation must also undo the minimising.
    w.AppActivate();
    EXPECT_FALSE(w.isMinimized());
    ui(w).butClose->click();
    EXPECT_EQ(ended.count(), 1);
}

// An ended window and one in the tray are both hidden, but an activation brings back only the
// latter.
TEST_F(Startup, NothingBringsBackAnEndedWindow) {
    TformKavro& w = createWindow();
    w.show();
    ui(w).butClose->click();
    ASSERT_TRUE(w.isHidden());
    w.AppActivate();
    EXPECT_TRUE(w.isHidden());
}

TEST_F(Startup, ExitFromTheHiddenWindowWritesItsLastPosition) {
    TformKavro& w = createWindow();
    w.show();
    // The move happens while the window is visible. The values written at the end must be this
    // position, although the window is already hidden by then.
    w.move(150, 160);
    w.close();  // into the tray
    ASSERT_TRUE(w.isHidden());
    QSignalSpy ended(&w, &TformKavro::programEnded);
    w.Exit1Click();
    EXPECT_EQ(ended.count(), 1);
    EXPECT_EQ(value(kSectionGeneral, QStringLiteral("LeftPos")), QStringLiteral("150"));
    EXPECT_EQ(value(kSectionGeneral, QStringLiteral("TopPos")), QStringLiteral("160"));
}

// The tick closes the window just as the close box would. Since StayInTray is 0, that ends the
// program instead of hiding the window.
TEST_F(Startup, StartInTrayWithoutStayInTrayEndsAtTheTimerTick) {
    setValue(kSectionGeneral, QStringLiteral("StartInTray"), QStringLiteral("1"));
    setValue(kSectionGeneral, QStringLiteral("StayInTray"), QStringLiteral("0"));
    TformKavro& w = createWindow();
    w.showMinimized();
    QSignalSpy ended(&w, &TformKavro::programEnded);
    // wait returns as soon as the signal arrives and fails after two seconds, so the test does not
    // depend on the timer's exact interval.
    EXPECT_TRUE(ended.wait(2000));
    // Only checks that a position was written, not which one, as the window is minimised when it
    // ends.
    EXPECT_NE(value(kSectionGeneral, QStringLiteral("LeftPos")), kMissingMarker);
}

TEST_F(Startup, StartInTrayWithStayInTrayHidesInTheTrayAtTheTimerTick) {
    // StayInTray is not stored here and therefore takes its default of 1.
    setValue(kSectionGeneral, QStringLiteral("StartInTray"), QStringLiteral("1"));
    TformKavro& w = createWindow();
    w.showMinimized();
    QSignalSpy ended(&w, &TformKavro::programEnded);
    ASSERT_NE(ui(w).TrayIcon1, nullptr);
    // The tray icon turning active marks the tick. Waiting for programEnded would not do, because
    // that signal must not come here.
    EXPECT_TRUE(QTest::qWaitFor([&] { return ui(w).TrayIcon1->Active(); }, 2000));
    EXPECT_TRUE(w.isHidden());
    EXPECT_EQ(ended.count(), 0);
    EXPECT_EQ(value(kSectionGeneral, QStringLiteral("LeftPos")), kMissingMarker);
}

TEST_F(Startup, TheAboutBoxNamesTheDrivesAndReturnsToTheEdit) {
    TformKavro& w = createWindow();
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    bool seen = false;
    QTimer::singleShot(0, [&] {
        auto* about = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(about, nullptr);
        seen = true;
        EXPECT_EQ(about, w.aboutBox());
        EXPECT_EQ(about->windowTitle(), QStringLiteral(" About Kavro"));
        auto* label = about->findChild<QLabel*>();
        ASSERT_NE(label, nullptr);
        EXPECT_TRUE(label->text().contains(QStringLiteral("Kavro v" KAVRO_VERSION)));
        EXPECT_TRUE(label->text().contains(QStringLiteral("C:  ") + displayPath(driveC())));
        auto* ok = about->findChild<QPushButton*>();
        ASSERT_NE(ok, nullptr);
        EXPECT_EQ(ok->text(), QStringLiteral("&OK"));
        ok->click();
    });
    ui(w).butAbout->click();
    EXPECT_TRUE(seen);
    // The focus returns once the window is active again.
    EXPECT_TRUE(QTest::qWaitFor([&] { return ui(w).txtSearchString->hasFocus(); }, 2000));
}

TEST_F(Startup, AnActivationWhileTheAboutBoxIsOpenKeepsTheBoxInFront) {
    TformKavro& w = createWindow();
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    // Stays null until the queued code has looked at the active window, so the comparison at the
    // end also fails if that code never got so far.
    QWidget* activeAfterActivation = nullptr;
    QTimer::singleShot(0, [&] {
        QWidget* about = QApplication::activeModalWidget();
        if (!about || !QTest::qWaitForWindowActive(about)) return;
        // The program becomes the active application again while the box is open.
        w.AppActivate();
        // Runs the event loop for a moment so that a change of the active window can take effect
        // before it is read.
        QTest::qWait(50);
        activeAfterActivation = QApplication::activeWindow();
        static_cast<QDialog*>(about)->accept();
    });
    ui(w).butAbout->click();
    EXPECT_EQ(activeAfterActivation, w.aboutBox());
}

TEST_F(Startup, AppActivateBringsTheWindowBackWithTheFocusInTheEdit) {
    TformKavro& w = createWindow();
    w.show();
    w.close();  // into the tray
    ASSERT_TRUE(w.isHidden());

    // While the tray menu is up, the program becoming active does not show the window. (While
    // the Properties dialog opened from the tray is up, only the dialog comes forward: see the
    // Tray tests.)
    emit ui(w).PopUpMenu4->aboutToShow();
    ASSERT_FALSE(parts(w).tray().activateAllowed());
    emit qGuiApp->applicationStateChanged(Qt::ApplicationActive);
    EXPECT_TRUE(w.isHidden());
    emit ui(w).PopUpMenu4->aboutToHide();
    ASSERT_TRUE(parts(w).tray().activateAllowed());

    ui(w).txtSearchString->setText(QStringLiteral("abc"));
    w.AppActivate();
    EXPECT_FALSE(w.isHidden());
    ASSERT_NE(ui(w).TrayIcon1, nullptr);
    EXPECT_FALSE(ui(w).TrayIcon1->Active());
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    EXPECT_TRUE(ui(w).txtSearchString->hasFocus());
    EXPECT_EQ(ui(w).txtSearchString->selectedText(), QStringLiteral("abc"));
}

}  // namespace
}  // namespace kavro::test
