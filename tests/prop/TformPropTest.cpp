/*
 * Works the properties dialog by mouse, keys and direct handler calls, against a fake host and
 * with its files in a temporary folder. A case sets host.settings before it builds the dialog,
 * because the controls are filled at construction and not again when the same dialog is shown
 * later. The outcome is then read in three places: the controls, the fake's settings and call log,
 * and the ini file through stored(). Apart from that, placeClearOf is tested as plain arithmetic,
 * and showFontDialog with a real font dialog that a timer answers.
 */
#include <gtest/gtest.h>

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFontDialog>
#include <QFontInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <memory>
#include <vector>

#include "CaptionFit.h"
#include "PropTestDoubles.h"
#include "QtPrinters.h"
#include "components/PathDisplay.h"
#include "platform/DriveTable.h"
#include "prop/TformProp.h"
#include "settings/SettingsStore.h"
#include "window/AppInfo.h"

namespace kavro {
namespace {

using proptest::FakePropHost;
using proptest::PropControls;
using Kind = MessageBoxes::Kind;
using Buttons = MessageBoxes::Buttons;
using Answer = MessageBoxes::Answer;

// The texts come in row order, so comparing the result with a list also checks the sorting.
QStringList texts(const QListWidget* list) {
    QStringList out;
    for (int i = 0; i < list->count(); ++i) out << list->item(i)->text();
    return out;
}

// Null when no row has the text; doubleClick turns that into a test failure.
QListWidgetItem* itemNamed(QListWidget* list, const QString& text) {
    const auto found = list->findItems(text, Qt::MatchExactly);
    return found.isEmpty() ? nullptr : found.first();
}

// Double-clicks an item the way a user does: select it, then double-click in the viewport.
void doubleClick(QListWidget* list, const QString& text) {
    QListWidgetItem* item = itemNamed(list, text);
    ASSERT_NE(item, nullptr) << text.toStdString();
    // visualItemRect is in viewport coordinates, so the events go to the viewport and not to the
    // list widget itself. The point is taken first because the double-click may move the item out
    // of this list.
    const QPoint at = list->visualItemRect(item).center();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
}

// Holds one world for each test: a temporary folder, a drive table, the fake host and at most one
// shared dialog. Tests that need several dialogs, or one that was never shown, build their own
// from host and drives.
class TformPropTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(tmp.isValid());
        for (const char* var : {"XDG_RUNTIME_DIR", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "HOME"}) {
            // The old value is recorded before it is replaced. qgetenv gives an empty array both
            // for an unset and for an empty variable, so whether it was set is kept beside it.
            saved.push_back({var, qgetenv(var), qEnvironmentVariableIsSet(var)});
            qputenv(var, QFile::encodeName(tmp.filePath(QLatin1String(var))));
        }
        // A and B exist as folders but are never offered; E's folder is gone.
        for (const char* letter : {"a", "b", "c", "d", "f"}) {
            ASSERT_TRUE(QDir().mkpath(tmp.filePath(QStringLiteral("drive-%1").arg(letter))));
            drives.set(QChar(QLatin1Char(*letter)).toUpper(),
                       tmp.filePath(QStringLiteral("drive-%1").arg(letter)));
        }
        // E is in the table but its folder is not made, so the list of available drives leaves it
        // out; it appears only when Drives already names it.
        drives.set(QLatin1Char('E'), tmp.filePath(QStringLiteral("drive-e")));

        // Neither the file nor its folders are made here, so a test can take the file's existence
        // as proof of a write.
        host.ini = tmp.filePath(QStringLiteral("config/Kavro/Kavro.ini"));
        host.font = QFont(QStringLiteral("Sans Serif"), 8);
        AppSettings& s = host.settings;
        // With these values the controls spell exactly what is stored and MadeChange() starts
        // false. C: is selected, which leaves D: and F: to be offered. Cases that need a
        // difference change a setting first or edit a control.
        s.Drives = QStringLiteral("C");
        s.DataPath = QStringLiteral("C:\\KavroData\\");
        s.FileManager = QStringLiteral("explorer.exe /n,/e,");
        s.UseExplorer = false;
        s.CloseFormAfter = true;
        s.FullSearch = false;
        s.StayInTray = true;
        s.StartInTray = false;
        s.StartSmall = false;
        s.PropLeftPos = 225;
        s.PropTopPos = 209;
    }
    void TearDown() override {
        // The dialog goes first, while the environment still points into the temporary folder.
        dlg.reset();
        for (const auto& v : saved) {
            // A variable that did not exist is removed again; writing back its empty value would
            // leave it set.
            if (v.wasSet)
                qputenv(v.name, v.value);
            else
                qunsetenv(v.name);
        }
    }

    // Builds the dialog on the first call and only shows it again on later ones, so edits left in
    // the controls survive a close. Settings changed after the first call are not picked up until
    // dlg is reset. It uses show() and not exec(), so control comes back to the test at once.
    TformProp& open() {
        if (!dlg) {
            dlg = std::make_unique<TformProp>(host, drives);
            dlg->setFont(QFont(QStringLiteral("MS Sans Serif"), 8));  // MainFont, as the program
        }
        dlg->show();
        return *dlg;
    }
    // Reads through a new store instead of host.settings, which shows what was really saved. The
    // marker as default tells a key that was never written from one stored empty.
    QString stored(const char* name) {
        SettingsStore store(host.ini);
        return store.ReadString(kSectionGeneral, QLatin1String(name), kMissingMarker);
    }

    struct SavedVar {
        const char* name;
        QByteArray value;
        bool wasSet;
    };
    // Members are destroyed in reverse order: the dialog goes before the host and the drive table
    // it was built with, and the folder goes last.
    QTemporaryDir tmp;
    std::vector<SavedVar> saved;
    DriveTable drives;
    FakePropHost host;
    std::unique_ptr<TformProp> dlg;
};

// The dialog is modal: opened out of sight it would block the program unseen. A stored place on
// the screen is kept; one on no screen opens with the whole dialog on the screen.
TEST_F(TformPropTest, StoredPlaceOnNoScreenOpensOnTheScreen) {
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    const struct {
        const char* name;
        QPoint stored;
        bool kept;
    } cases[] = {
        {"inside", {225, 209}, true},
        {"far right and below", {screen.right() + 5000, screen.bottom() + 3000}, false},
        {"far left and above", {-5000, -3000}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        host.settings.PropLeftPos = c.stored.x();
        host.settings.PropTopPos = c.stored.y();
        // open() would show the dialog of the case before; each case needs one built from its own
        // stored place.
        dlg.reset();
        TformProp& d = open();
        if (c.kept) {
            EXPECT_EQ(d.pos(), c.stored);
        } else {
            // The intersection equals the frame only when no part of the frame is off the screen.
            EXPECT_EQ(screen.intersected(d.frameGeometry()), d.frameGeometry());
        }
        const QPoint opened = d.pos();
        d.close();
        // Closing writes the position back to the settings, so a place on no screen is replaced by
        // the corrected one.
        EXPECT_EQ(QPoint(host.settings.PropLeftPos, host.settings.PropTopPos), opened);
    }
}

TEST_F(TformPropTest, ControlsAtTheirDesignedPlacesAndTabOrder) {
    TformProp& d = open();
    const PropControls ui(d);
    EXPECT_EQ(d.objectName(), QStringLiteral("formProp"));
    EXPECT_EQ(d.windowTitle(), QStringLiteral("Kavro properties"));
    EXPECT_EQ(d.windowType(), Qt::Tool);
    EXPECT_EQ(d.pos(), QPoint(225, 209));
    EXPECT_EQ(d.size(), QSize(457, 221)) << "465 x 245 outside, less the tool window's frame";
    EXPECT_EQ(d.minimumSize(), d.size());
    EXPECT_EQ(d.maximumSize(), d.size());

    const struct {
        const char* name;
        QRect place;
        QString text;
    } controls[] = {
        {"Label1", {8, 8, 105, 13}, "Available drives"},
        {"Label2", {120, 8, 81, 13}, "Selected drives"},
        {"listAvail", {8, 24, 81, 89}, ""},
        {"listSelected", {120, 24, 81, 89}, ""},
        {"chkCloseForm", {8, 120, 185, 17}, "Close Kavro after opening folder"},
        {"chkStayInTray", {8, 144, 177, 17}, "Stay in tray when closing"},
        {"chkFullSearch", {8, 168, 209, 17}, "Do FullSearch when searching"},
        {"chkUseExplorer", {224, 16, 225, 17}, "Use a file manager when opening folders"},
        {"Label6", {200, 44, 81, 17}, "FileManager:"},
        {"txtFileManager", {280, 40, 169, 21}, ""},
        {"Label3", {208, 68, 65, 17}, "DataPath:"},
        {"txtDataPath", {280, 64, 169, 21}, ""},
        {"butSave", {376, 184, 65, 25}, "&Save"},
        {"butCancel", {312, 184, 57, 25}, "&Cancel"},
        {"chkStartInTray", {8, 192, 161, 17}, "Kavro starts in tray"},
        {"Button1", {216, 184, 89, 25}, "Change font"},
        {"chkStartSmall", {216, 144, 217, 17}, "Kavro starts with small mainform"},
    };
    for (const auto& c : controls) {
        SCOPED_TRACE(c.name);
        auto* w = d.findChild<QWidget*>(QLatin1String(c.name));
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->geometry(), c.place);
        // Buttons, check boxes included, and labels have their captions compared. The lists and
        // edits are neither, so their empty text in the table is not looked at.
        if (auto* b = qobject_cast<QAbstractButton*>(w)) {
            EXPECT_EQ(b->text(), c.text);
        }
        if (auto* l = qobject_cast<QLabel*>(w)) {
            EXPECT_EQ(l->text(), c.text);
        }
    }
    EXPECT_TRUE(d.findChild<QLabel*>(QStringLiteral("Label6"))->alignment() & Qt::AlignRight);
    EXPECT_TRUE(ui.butSave->isDefault());
    EXPECT_FALSE(ui.butCancel->isDefault());

    const QStringList tabOrder = {
        "listAvail",      "listSelected",   "chkCloseForm", "chkStayInTray", "chkFullSearch",
        "chkUseExplorer", "txtFileManager", "txtDataPath",  "butSave",       "butCancel",
        "chkStartInTray", "Button1",        "chkStartSmall"};
    QStringList chain;
    QWidget* w = ui.listAvail;
    // The focus chain is a ring that may also hold labels and inner widgets. The walk goes once
    // round from listAvail, keeps only the names in tabOrder and takes each at its first
    // appearance.
    do {
        if (tabOrder.contains(w->objectName()) && !chain.contains(w->objectName()))
            chain << w->objectName();
        w = w->nextInFocusChain();
    } while (w != ui.listAvail);
    EXPECT_EQ(chain, tabOrder);
}

// Every caption is whole at the designed font and at larger ones, and "Change font" lays the
// dialog out again; at the designed font it is exactly as designed.
TEST_F(TformPropTest, EveryCaptionFitsItsControlAtTheDesignedFontAndLargerOnes) {
    TformProp& d = open();
    // The face the Debian package brings; any other face makes this test say nothing about it.
    ASSERT_EQ(captionFaceInUse(), QString::fromLatin1(kCaptionFace))
        << "install " << kCaptionFacePackage;
    // Only the first element spells out std::pair; the range's element type is deduced from it and
    // the braces after it are converted to that type.
    for (const auto& [family, points] : {std::pair{"MS Sans Serif", 8},
                                         {"MS Sans Serif", 11},
                                         {"MS Sans Serif", 14},
                                         {"DejaVu Sans", 8},
                                         {"DejaVu Sans", 18},
                                         {"Nimbus Sans", 14},
                                         {"DejaVu Serif", 12}}) {
        SCOPED_TRACE(std::string(family) + " " + std::to_string(points));
        d.setFont(QFont(QString::fromLatin1(family), points));
        EXPECT_EQ(kavro::test::cutCaptions(&d), QStringList());
    }
    // After the larger fonts the size must come back to the pixel. A layout scaled from the
    // current sizes, instead of the designed ones, would gather rounding errors here.
    d.setFont(QFont(QStringLiteral("MS Sans Serif"), 8));
    EXPECT_EQ(d.size(), QSize(457, 221));
    // The fake's chooseFont returns this font whatever it is shown, so the click below runs the
    // whole path from the button to the new layout.
    host.chosen = [](const QFont&) { return QFont(QStringLiteral("MS Sans Serif"), 14); };
    QTest::mouseClick(PropControls(d).Button1, Qt::LeftButton);
    EXPECT_EQ(d.font().pointSize(), 14);
    EXPECT_EQ(kavro::test::cutCaptions(&d), QStringList());
    EXPECT_GT(d.width(), 457);
}

TEST_F(TformPropTest, DriveListsFromTheDriveTable) {
    // MadeChange compares the stored text with what the selected list spells. Stored "DC" is
    // listed as C:, D: and spells "CD", so it counts as changed before any edit; "BCA" spells
    // "ABC" likewise. "CE" is already in order and stays unchanged, although E's folder is
    // missing: dropping it from the list would silently deselect a drive that may only be absent
    // for now.
    const struct {
        const char* name;
        QString stored;
        QStringList avail;
        QStringList selected;
        bool changedBeforeEdit;
    } cases[] = {
        {"plain C", "C", {"D:", "F:"}, {"C:"}, false},
        {"DC is listed sorted and differs from CD", "DC", {"F:"}, {"C:", "D:"}, true},
        {"A and B are shown when stored, never offered",
         "BCA",
         {"D:", "F:"},
         {"A:", "B:", "C:"},
         true},
        {"a stored missing drive stays selected", "CE", {"D:", "F:"}, {"C:", "E:"}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        host.settings.Drives = c.stored;
        // Built but not shown: the lists must be complete after construction alone.
        TformProp d(host, drives);
        const PropControls ui(d);
        EXPECT_EQ(texts(ui.listAvail), c.avail);
        EXPECT_EQ(texts(ui.listSelected), c.selected);
        EXPECT_EQ(d.MadeChange(), c.changedBeforeEdit);
    }

    host.settings.Drives = QStringLiteral("C");
    TformProp d(host, drives);
    const PropControls ui(d);
    EXPECT_EQ(itemNamed(ui.listSelected, "C:")->toolTip(), displayPath(tmp.filePath("drive-c")));
    EXPECT_EQ(itemNamed(ui.listAvail, "F:")->toolTip(), displayPath(tmp.filePath("drive-f")));
}

TEST_F(TformPropTest, DoubleClickMovesADriveBetweenTheLists) {
    host.settings.Drives = QStringLiteral("D");
    TformProp& d = open();
    const PropControls ui(d);

    doubleClick(ui.listAvail, "C:");
    // With D stored, the list offers C: and F:. Once C: has left, F: moves up to row 0, and a
    // selection kept by row would now be on F:, ready to be moved by the next press.
    EXPECT_TRUE(ui.listAvail->selectedItems().isEmpty()) << "F: must not be selected in C:'s place";
    doubleClick(ui.listAvail, "F:");
    EXPECT_EQ(texts(ui.listAvail), QStringList());
    // D: was there first and C: came later, so this order shows that a moved drive is sorted in
    // and not appended.
    EXPECT_EQ(texts(ui.listSelected), QStringList({"C:", "D:", "F:"}));
    EXPECT_EQ(itemNamed(ui.listSelected, "F:")->toolTip(), displayPath(tmp.filePath("drive-f")));
    EXPECT_TRUE(d.MadeChange());

    doubleClick(ui.listSelected, "D:");
    EXPECT_EQ(texts(ui.listAvail), QStringList({"D:"}));
    EXPECT_EQ(texts(ui.listSelected), QStringList({"C:", "F:"}));

    ui.listSelected->clearSelection();
    // The handler is called directly, since a real double-click would select the item under the
    // mouse first.
    d.listSelectedDblClick();  // nothing selected: nothing moves
    EXPECT_EQ(texts(ui.listSelected), QStringList({"C:", "F:"}));
}

// Without a mouse: arrows pick a drive, Enter or Space moves it (not the dialog's Save, not the
// view's selection toggle), and Enter on another control saves.
TEST_F(TformPropTest, TheKeyboardAloneMovesDrivesAndSaves) {
    TformProp& d = open();
    const PropControls ui(d);
    d.activateWindow();
    // QApplication::focusWidget() is null while no window is active, and press sends its keys
    // there.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&d));
    // The focus widget is looked up at each press, so after a Tab the next key goes to the control
    // that has just received the focus.
    auto press = [](Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(QApplication::focusWidget(), key, modifiers);
    };
    ui.listAvail->setFocus();  // the first in the tab order; its first drive, D:, is current
    press(Qt::Key_Space);
    EXPECT_EQ(texts(ui.listSelected), QStringList({"C:", "D:"}));
    press(Qt::Key_Down);  // F:, the drive now first
    press(Qt::Key_Return);
    EXPECT_EQ(texts(ui.listAvail), QStringList());
    EXPECT_TRUE(d.isVisible()) << "Enter on a drive moves it and saves nothing";
    press(Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), ui.listSelected);
    press(Qt::Key_Down);  // from C: to D:
    // The number pad's Enter has a key code of its own, apart from Key_Return, and has to move a
    // drive too.
    press(Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(texts(ui.listAvail), QStringList({"D:"}));
    EXPECT_EQ(texts(ui.listSelected), QStringList({"C:", "F:"}));
    press(Qt::Key_Tab);
    // The Tab has left the lists for chkCloseForm, which has no use for Return, so the key reaches
    // the dialog's default button. The presses so far added D: and F: to C: and took D: out again,
    // hence "CF" in the store.
    press(Qt::Key_Return);  // Save, the default button
    EXPECT_EQ(stored("Drives"), QStringLiteral("CF"));
    EXPECT_FALSE(d.isVisible());
}

// Screen readers hear each list and edit by its label, and can move a drive by the list's press
// action.
TEST_F(TformPropTest, ListsAndEditsAreNamedByTheirLabelsAndTheListsPressMoves) {
    TformProp& d = open();
    const PropControls ui(d);
    // The expected names have no colon although the labels read "FileManager:" and "DataPath:";
    // the punctuation is not to be read out.
    const std::pair<QWidget*, const char*> names[] = {{ui.listAvail, "Available drives"},
                                                      {ui.listSelected, "Selected drives"},
                                                      {ui.txtFileManager, "FileManager"},
                                                      {ui.txtDataPath, "DataPath"}};
    for (const auto& [control, name] : names) {
        SCOPED_TRACE(name);
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(control);
        ASSERT_NE(face, nullptr);
        EXPECT_EQ(face->text(QAccessible::Name), QString::fromLatin1(name));
    }
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(ui.listAvail);
    EXPECT_EQ(list->role(), QAccessible::List);
    EXPECT_EQ(list->childCount(), 2) << "Qt's items stay";
    QAccessibleActionInterface* actions = list->actionInterface();
    ASSERT_NE(actions, nullptr);
    ASSERT_TRUE(actions->actionNames().contains(QAccessibleActionInterface::pressAction()));
    ui.listAvail->setCurrentRow(1);  // F:
    actions->doAction(QAccessibleActionInterface::pressAction());
    // The move is waited for, up to two seconds, so the test does not depend on doAction having
    // finished it on return.
    EXPECT_TRUE(QTest::qWaitFor([&] { return texts(ui.listAvail) == QStringList({"D:"}); }, 2000));
    EXPECT_EQ(texts(ui.listSelected), QStringList({"C:", "F:"}));
}

TEST_F(TformPropTest, CoupledTraySwitches) {
    // The rule under test is that starting in the tray implies staying in it. Checking start
    // therefore pulls stay on, and unchecking stay pulls start off; the two other clicks leave the
    // partner alone. The last field but two is a pointer to member, so a row can name its check
    // box before the case's dialog exists.
    const struct {
        const char* name;
        bool stay, start;  // before
        QCheckBox* PropControls::*box;
        bool expStay, expStart;  // after clicking the box
    } cases[] = {
        {"checking start checks stay", false, false, &PropControls::chkStartInTray, true, true},
        {"unchecking stay unchecks start", true, true, &PropControls::chkStayInTray, false, false},
        {"unchecking start keeps stay", true, true, &PropControls::chkStartInTray, true, false},
        {"checking stay keeps start", false, false, &PropControls::chkStayInTray, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        host.settings.StayInTray = c.stay;
        host.settings.StartInTray = c.start;
        TformProp d(host, drives);
        const PropControls ui(d);
        d.show();
        // The click lands 4 pixels from the left edge, on the box itself. The control is wider
        // than its caption needs, and QCheckBox ignores clicks beside the caption, so the centre
        // would be a risk.
        QTest::mouseClick(ui.*c.box, Qt::LeftButton, {}, QPoint(4, (ui.*c.box)->height() / 2));
        EXPECT_EQ(ui.chkStayInTray->isChecked(), c.expStay);
        EXPECT_EQ(ui.chkStartInTray->isChecked(), c.expStart);
    }

    SCOPED_TRACE("stored StartInTray without StayInTray: both shown checked");
    host.settings.StayInTray = false;
    host.settings.StartInTray = true;
    TformProp d(host, drives);
    const PropControls ui(d);
    EXPECT_TRUE(ui.chkStayInTray->isChecked());
    EXPECT_TRUE(ui.chkStartInTray->isChecked());
    // Showing stay as checked already differs from the stored false, so Save would write the
    // repaired pair without any edit.
    EXPECT_TRUE(d.MadeChange());
}

TEST_F(TformPropTest, FileManagerEditFollowsUseExplorer) {
    host.settings.UseExplorer = false;
    TformProp& d = open();
    const PropControls ui(d);
    EXPECT_FALSE(ui.txtFileManager->isEnabled());
    EXPECT_FALSE(ui.Label6->isEnabled());
    ui.chkUseExplorer->setChecked(true);
    EXPECT_TRUE(ui.txtFileManager->isEnabled());
    EXPECT_TRUE(ui.Label6->isEnabled());

    // The first half tests the switch being toggled; this one tests that a new dialog takes the
    // enabled state from the settings, with no toggle by the user.
    host.settings.UseExplorer = true;
    TformProp other(host, drives);
    const PropControls otherUi(other);
    EXPECT_TRUE(otherUi.txtFileManager->isEnabled());
    EXPECT_TRUE(otherUi.chkUseExplorer->isChecked());
}

TEST_F(TformPropTest, SaveWithoutChangeOnlyCloses) {
    // "CD" is already in sorted order, unlike "DC" in the next test, so the dialog finds no
    // difference.
    host.settings.Drives = QStringLiteral("CD");
    TformProp& d = open();
    const PropControls ui(d);
    d.move(300, 310);
    QTest::keyClick(ui.txtDataPath, Qt::Key_Return);  // Enter presses Save

    EXPECT_FALSE(d.isVisible());
    // Neither rebuild nor exit: a Save without change ends like a plain close. The new position
    // goes to host.settings only and does not count as a change.
    EXPECT_EQ(host.log, QStringList({"clearPropFromTray"}));
    EXPECT_TRUE(host.scripted.shown.isEmpty());
    EXPECT_FALSE(QFile::exists(host.ini)) << "nothing may be written";
    EXPECT_EQ(host.settings.PropLeftPos, 300);
    EXPECT_EQ(host.settings.PropTopPos, 310);
}

TEST_F(TformPropTest, SaveOfStoredDcWritesCdAfterARebuild) {
    host.settings.Drives = QStringLiteral("DC");
    TformProp& d = open();
    const PropControls ui(d);
    d.move(240, 250);
    QTest::mouseClick(ui.butSave, Qt::LeftButton);

    // The order matters: the main window is restored before the rebuild, whose status box it
    // holds, and the exit comes last, when the settings are stored and the message has been
    // answered.
    EXPECT_EQ(host.log, QStringList({"restore", "rebuild", "clearPropFromTray", "exit"}));
    // The sorted letters are in the settings before the rebuild starts, because the rebuild takes
    // its drives from there.
    EXPECT_EQ(host.atRebuild.Drives, QStringLiteral("CD"));
    EXPECT_EQ(stored("Drives"), QStringLiteral("CD"));
    ASSERT_EQ(host.scripted.shown.size(), 1);
    EXPECT_EQ(host.scripted.shown[0].kind, Kind::Information);
    EXPECT_EQ(host.scripted.shown[0].buttons, Buttons::Ok);
    EXPECT_EQ(host.scripted.shown[0].text,
              QString::fromLatin1("Properties has changed\n\rplease restart Kavro"));
    EXPECT_FALSE(d.isVisible());
    EXPECT_EQ(host.settings.PropLeftPos, 240);
    EXPECT_EQ(host.settings.PropTopPos, 250);
}

// At the designed places the dialog covers the status box; it stands aside for the rebuild and
// is back in its place when its position is taken.
TEST_F(TformPropTest, SaveStandsAsideForTheRebuildAndComesBack) {
    host.settings.Drives = QStringLiteral("DC");
    TformProp& d = open();
    const PropControls ui(d);
    // Naming the dialog lets the fake record where it stands at the moment of the rebuild;
    // afterwards it is back and the move could no longer be seen.
    host.dialog = &d;
    // The dialog at (225, 209) is 457 x 221 without its frame and so reaches to x 681 and y 429,
    // around the whole box. Without this overlap there would be nothing to step aside from.
    ASSERT_TRUE(d.frameGeometry().intersects(host.statusBox));
    QTest::mouseClick(ui.butSave, Qt::LeftButton);

    ASSERT_TRUE(host.log.contains(QStringLiteral("rebuild")));
    EXPECT_FALSE(host.dialogAtRebuild.intersects(host.statusBox)) << host.dialogAtRebuild.y();
    // An unchanged x shows that it moved straight up or down.
    EXPECT_EQ(host.dialogAtRebuild.x(), 225);
    EXPECT_EQ(d.pos(), QPoint(225, 209));
    EXPECT_EQ(host.settings.PropLeftPos, 225);
    EXPECT_EQ(host.settings.PropTopPos, 209);
}

// One placement: the frame as it stands, the height of a screen 1024 wide, and the top left corner
// expected back.
struct PlaceCase {
    const char* name;
    QRect frame;
    int screenHeight;
    QPoint expected;
};

TEST(TformPropPlacement, StandsClearOfTheStatusBoxInsideTheScreen) {
    // QRect's right and bottom are the last pixels inside, 303 + 257 - 1 and 279 + 73 - 1, so the
    // first free column is 560 and the first free row 352.
    const QRect box(303, 279, 257, 73);  // right 559, bottom 351
    // Below is tried first, then above, then right. At height 260 on a 600 screen, below would end
    // at 352 + 260 = 612, so the frame goes above, to 279 - 260 = 19. At height 600 on 768 neither
    // fits; 300 wide it goes right to x 560, and y is pulled up to 768 - 600 = 168. At 465 wide,
    // 560 + 465 = 1025 is one pixel too many, and the frame stays where it was.
    const PlaceCase cases[] = {
        {"already clear", {600, 400, 465, 245}, 768, {600, 400}},
        {"below", {225, 209, 465, 245}, 768, {225, 352}},
        {"below, pulled into the screen", {-100, 300, 465, 245}, 768, {0, 352}},
        {"above, no room below", {225, 209, 465, 260}, 600, {225, 19}},
        {"right, no room above or below", {225, 209, 300, 600}, 768, {560, 168}},
        {"nowhere: stays", {225, 209, 465, 600}, 768, {225, 209}},
    };
    for (const PlaceCase& c : cases) {
        SCOPED_TRACE(c.name);
        const QRect screen(0, 0, 1024, c.screenHeight);
        EXPECT_EQ(TformProp::placeClearOf(c.frame, box, screen), c.expected);
    }
}

TEST_F(TformPropTest, SaveWritesEveryControlAndRebuildsInTheOldDataFolder) {
    host.settings.Drives = QStringLiteral("C");
    TformProp& d = open();
    const PropControls ui(d);
    doubleClick(ui.listAvail, "D:");
    doubleClick(ui.listAvail, "F:");
    // The fake takes F out of Drives during the rebuild, after the dialog has handed over its
    // selection.
    host.missingDrives = QStringLiteral("F");  // F vanishes before the rebuild walks it
    ui.txtDataPath->setText(QStringLiteral("D:\\New Data"));  // stored as typed, no "\" added
    ui.chkUseExplorer->setChecked(true);
    ui.txtFileManager->setText(QStringLiteral("nautilus --new-window"));
    ui.chkCloseForm->setChecked(false);
    ui.chkStartInTray->setChecked(true);
    ui.chkStartSmall->setChecked(true);
    ui.chkFullSearch->setChecked(true);
    d.butSaveClick();

    // The two values show the order inside Save. Drives is handed over before the rebuild, which
    // must walk the new selection, but DataPath only after it, so the index is still built in the
    // old folder. F is then dropped, and "CD" instead of "CDF" has to reach the store: saving the
    // list controls as they stand would bring the missing drive back.
    EXPECT_EQ(host.atRebuild.DataPath, QStringLiteral("C:\\KavroData\\"));
    EXPECT_EQ(host.atRebuild.Drives, QStringLiteral("CDF"));
    // The rows with the marker say what Save must not write: the font has its own path through
    // Button1, and the dialog's position is left in host.settings.
    const struct {
        const char* name;
        QString value;
    } expected[] = {
        {"Drives", "CD"},
        {"DataPath", "D:\\New Data"},
        {"FileManager", "nautilus --new-window"},
        {"UseExplorer", "1"},
        {"CloseFormAfter", "0"},
        {"StayInTray", "1"},
        {"StartInTray", "1"},
        {"StartSmall", "1"},
        {"FullSearch", "1"},
        {"FontName", kMissingMarker},
        {"PropLeftPos", kMissingMarker},
    };
    for (const auto& e : expected) {
        SCOPED_TRACE(e.name);
        EXPECT_EQ(stored(e.name), e.value);
    }
    EXPECT_EQ(host.settings.DataPath, QStringLiteral("D:\\New Data"));
    EXPECT_EQ(host.settings.Drives, QStringLiteral("CD"));
    EXPECT_EQ(host.log.last(), QStringLiteral("exit"));
}

TEST_F(TformPropTest, SaveOfSwitchesOnlyNeedsNoRebuild) {
    TformProp& d = open();
    const PropControls ui(d);
    ui.chkFullSearch->setChecked(true);
    d.butSaveClick();
    // The drives are the same, so the costly steps, restore and rebuild, are skipped; the program
    // still exits, since the changed switch needs a restart.
    EXPECT_EQ(host.log, QStringList({"clearPropFromTray", "exit"}));
    EXPECT_EQ(stored("FullSearch"), QStringLiteral("1"));
    // The unchanged Drives is in the file as well: Save writes more than the control that was
    // edited.
    EXPECT_EQ(stored("Drives"), QStringLiteral("C"));
}

TEST_F(TformPropTest, FontChangeAppliesAndStoresAtOnceAndCancelAsksNothing) {
    host.chosen = [](const QFont&) {
        QFont f(QStringLiteral("DejaVu Serif"), 12);
        f.setBold(true);
        f.setItalic(true);
        return f;
    };
    // The chosen font is bold and italic but not underlined, MainFont the reverse. Only if family
    // and size alone are copied can the checks below all hold.
    host.font.setUnderline(true);
    TformProp& d = open();
    const PropControls ui(d);
    QTest::mouseClick(ui.Button1, Qt::LeftButton);

    EXPECT_EQ(host.font.family(), QStringLiteral("DejaVu Serif"));
    EXPECT_EQ(host.font.pointSize(), 12);
    EXPECT_FALSE(host.font.bold()) << "style of the font dialog is not taken";
    EXPECT_FALSE(host.font.italic());
    EXPECT_TRUE(host.font.underline()) << "the rest of MainFont stays";
    EXPECT_EQ(d.font().family(), QStringLiteral("DejaVu Serif"));
    EXPECT_EQ(d.font().pointSize(), 12);
    EXPECT_EQ(stored("FontName"), QStringLiteral("DejaVu Serif"));
    EXPECT_EQ(stored("FontSize"), QStringLiteral("12"));
    // Changing the font writes the font keys without saving the rest of the dialog along with
    // them.
    EXPECT_EQ(stored("Drives"), kMissingMarker);

    QTest::mouseClick(ui.butCancel, Qt::LeftButton);
    // The font is already applied and stored, so it is no pending edit: Cancel neither asks about
    // it nor takes it back.
    EXPECT_TRUE(host.scripted.shown.isEmpty());
    EXPECT_FALSE(d.isVisible());
    EXPECT_EQ(stored("FontName"), QStringLiteral("DejaVu Serif"));
    EXPECT_EQ(host.font.family(), QStringLiteral("DejaVu Serif"));
}

TEST_F(TformPropTest, CancelledFontDialogStoresTheFontAsItWas) {
    TformProp& d = open();
    const PropControls ui(d);
    // The dialog gets back a plain font and no sign of a cancel, so it stores either way; after a
    // cancel that is simply the old value.
    d.Button1Click();  // chooseFont gives back the font it was shown
    EXPECT_EQ(host.log, QStringList({"chooseFont", "setMainFont"}));
    EXPECT_EQ(stored("FontName"), host.font.family());
    EXPECT_EQ(stored("FontSize"), QStringLiteral("8"));
}

TEST_F(TformPropTest, FontDialogGivesTheChosenFontOrTheOneItWasShown) {
    const QFont current(QStringLiteral("Sans Serif"), 9);
    const auto answerDialog = [](bool accept, int points) {
        // showFontDialog blocks in its own event loop, so the answer has to be queued before the
        // call; the timer fires once that loop runs. The values are captured by copy because
        // answerDialog has returned by then.
        QTimer::singleShot(0, [=] {
            auto* dialog = qobject_cast<QFontDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            EXPECT_EQ(dialog->objectName(), QStringLiteral("FontDialog1"));
            QFont f = dialog->currentFont();
            f.setPointSize(points);
            dialog->setCurrentFont(f);
            accept ? dialog->accept() : dialog->reject();
        });
    };
    // The size is set to 20 before the reject, so getting 9 back shows that a cancelled choice is
    // dropped and not merely that nothing was chosen.
    answerDialog(false, 20);
    EXPECT_EQ(TformProp::showFontDialog(current, nullptr), current);
    answerDialog(true, 20);
    EXPECT_EQ(TformProp::showFontDialog(current, nullptr).pointSize(), 20);
}

TEST_F(TformPropTest, FontDialogShowsTheDrawnFaceAndOkKeepsAnUnchangedFace) {
    // The designed face does not exist here; it is drawn through its substitute.
    const QFont designed(QStringLiteral("MS Sans Serif"), 8);
    // QFontInfo names the face that is really drawn, while QFont::family() repeats the one asked
    // for. The test needs the two to differ.
    const QString drawn = QFontInfo(designed).family();
    ASSERT_NE(drawn, designed.family());

    // The dialog can only preselect an installed face, so it shows the substitute. In the first
    // case OK is pressed on it untouched, and the result must still say "MS Sans Serif"; otherwise
    // a look at the dialog would be enough to store the substitute's name for good.
    const struct {
        const char* name;
        bool accept;
        QString pick;  // empty: leave the face the dialog preselected
        QString family;
    } cases[] = {
        {"OK without a choice keeps the face name", true, {}, "MS Sans Serif"},
        {"OK with another face takes it", true, "DejaVu Serif", "DejaVu Serif"},
        {"Cancel gives the font back", false, "DejaVu Serif", "MS Sans Serif"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QString preselected;
        // Capturing by reference works here because showFontDialog returns only after this has
        // closed the dialog, while the case's variables still exist.
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<QFontDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            preselected = dialog->currentFont().family();
            if (!c.pick.isEmpty()) dialog->setCurrentFont(QFont(c.pick, 8));
            c.accept ? dialog->accept() : dialog->reject();
        });
        const QFont result = TformProp::showFontDialog(designed, nullptr);
        EXPECT_EQ(preselected, drawn);
        EXPECT_EQ(result.family(), c.family);
        EXPECT_EQ(result.pointSize(), 8);
    }
}

TEST_F(TformPropTest, AbandonedEditsAreShownAgainAndCancelAsksAgain) {
    TformProp& d = open();
    const PropControls ui(d);
    ui.txtDataPath->setText(QStringLiteral("E:\\elsewhere\\"));
    doubleClick(ui.listAvail, "D:");

    // Answers are queued ahead, as the box is shown and answered within the key press itself.
    host.scripted.answer(Answer::No);
    QTest::keyClick(&d, Qt::Key_Escape);
    EXPECT_TRUE(d.isVisible()) << "No keeps the dialog open";
    ASSERT_EQ(host.scripted.shown.size(), 1);
    EXPECT_EQ(host.scripted.shown[0].kind, Kind::Warning);
    EXPECT_EQ(host.scripted.shown[0].buttons, Buttons::YesNo);
    EXPECT_EQ(host.scripted.shown[0].text, QStringLiteral("Leave without saving"));

    host.scripted.answer(Answer::Yes);
    QTest::mouseClick(ui.butCancel, Qt::LeftButton);
    EXPECT_FALSE(d.isVisible());
    EXPECT_EQ(host.settings.DataPath, QStringLiteral("C:\\KavroData\\"));
    EXPECT_EQ(host.settings.Drives, QStringLiteral("C"));
    EXPECT_FALSE(QFile::exists(host.ini));

    // This shows the same dialog object again, so ui still points at its controls, and they hold
    // the abandoned edits while host.settings has the old values. That difference is why the next
    // Cancel asks once more, which makes three boxes in all: No, Yes, Yes.
    open();
    EXPECT_EQ(ui.txtDataPath->text(), QStringLiteral("E:\\elsewhere\\"));
    EXPECT_EQ(texts(ui.listSelected), QStringList({"C:", "D:"}));
    host.scripted.answer(Answer::Yes);
    d.butCancelClick();
    EXPECT_EQ(host.scripted.shown.size(), 3);
    EXPECT_FALSE(d.isVisible());
    EXPECT_FALSE(host.log.contains("exit"));
}

TEST_F(TformPropTest, CloseBoxSkipsTheQuestionAndKeepsThePosition) {
    TformProp& d = open();
    const PropControls ui(d);
    ui.chkFullSearch->setChecked(true);
    d.move(400, 420);
    host.propFromTray = true;
    // close() stands for the window's own close box. It keeps the position and clears the tray
    // flag, but the checked switch stays in the control and does not reach the settings.
    d.close();

    EXPECT_FALSE(d.isVisible());
    EXPECT_TRUE(host.scripted.shown.isEmpty());
    EXPECT_FALSE(host.propFromTray);
    EXPECT_EQ(host.settings.PropLeftPos, 400);
    EXPECT_EQ(host.settings.PropTopPos, 420);
    EXPECT_FALSE(host.settings.FullSearch);
    EXPECT_TRUE(ui.chkFullSearch->isChecked());
}

TEST_F(TformPropTest, ModalOpeningEndsWhenTheDialogCloses) {
    TformProp d(host, drives);
    const PropControls ui(d);
    bool hung = false;
    // If exec() did not return, the test would hang. After five seconds this hides the dialog,
    // which ends exec(), and hung turns the hang into a failure. The one timer covers both
    // openings.
    QTimer rescue;
    rescue.setSingleShot(true);
    QObject::connect(&rescue, &QTimer::timeout, [&] {
        hung = true;
        d.hide();
    });
    rescue.start(5000);

    // Both calls are queued before exec() and run inside its event loop, the edit ahead of the
    // Save.
    QTimer::singleShot(0, &d, [&] { ui.chkFullSearch->setChecked(true); });
    QTimer::singleShot(0, &d, [&] { d.butSaveClick(); });
    d.exec();
    EXPECT_FALSE(hung) << "Save did not end exec()";
    EXPECT_EQ(host.log, QStringList({"clearPropFromTray", "exit"}));

    QTimer::singleShot(0, &d, [&] { QTest::keyClick(&d, Qt::Key_Escape); });
    d.exec();  // nothing differs from the saved settings: no question
    EXPECT_FALSE(hung) << "Escape did not end exec()";
}

TEST_F(TformPropTest, StoreFailureKeepsTheDialogOpenAndTheProgramRunning) {
    // A plain file stands where the ini's folder should be. No folder can be made below it
    // whatever rights the user has, so the store fails for root too, which a read-only folder
    // would not ensure.
    QFile blocker(tmp.filePath(QStringLiteral("not-a-folder")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    host.ini = blocker.fileName() + QStringLiteral("/Kavro.ini");

    TformProp& d = open();

    const PropControls ui(d);
    ui.chkStartSmall->setChecked(true);
    d.butSaveClick();
    ASSERT_EQ(host.scripted.errors.size(), 1);
    EXPECT_TRUE(host.scripted.errors[0].startsWith(QStringLiteral("Failed to")))
        << host.scripted.errors[0].toStdString();
    EXPECT_TRUE(d.isVisible());
    EXPECT_TRUE(host.scripted.shown.isEmpty()) << "no restart message";
    EXPECT_FALSE(host.log.contains("exit"));
    EXPECT_TRUE(host.settings.StartSmall) << "AppSettings already holds the new values";

    // The settings now match the controls, but the store is behind: a second Save writes again.
    d.butSaveClick();
    // Settings and controls agree by now, and going by them alone Save would just close, as in
    // SaveWithoutChangeOnlyCloses. The second error shows that the failed store is remembered.
    EXPECT_EQ(host.scripted.errors.size(), 2);
    EXPECT_TRUE(d.isVisible());

    host.chosen = [](const QFont&) { return QFont(QStringLiteral("DejaVu Sans"), 10); };
    d.Button1Click();
    EXPECT_EQ(host.scripted.errors.size(), 3);
    EXPECT_EQ(host.font.family(), QStringLiteral("DejaVu Sans")) << "the font is applied anyway";
    EXPECT_TRUE(d.isVisible());
    EXPECT_FALSE(host.log.contains("exit"));

    host.ini = tmp.filePath(QStringLiteral("config/Kavro/Kavro.ini"));  // the disk is back
    // No control was touched since the failures, yet StartSmall has to reach the file now, and
    // only then may the program exit.
    d.butSaveClick();
    EXPECT_EQ(stored("StartSmall"), QStringLiteral("1"));
    EXPECT_EQ(host.log.last(), QStringLiteral("exit"));
}

}  // namespace
}  // namespace kavro
