// A seeded soak of the main window: thousands of random key presses, clicks, context menus,
// menu choices and double clicks on the offscreen platform, message boxes answered at random,
// the program restarted whenever it ends. Bounded by a count of actions, never by time, so a seed
// makes the same run on any machine. Afterwards (and on the way) memory and the settings file
// agree, and the file holds only what the program writes.
//
// KAVRO_SOAK_SEED and KAVRO_SOAK_ACTIONS (default 600) choose another seed and length; a failure
// prints the seed and the last actions.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QSet>
#include <QSettings>
#include <QTest>
#include <QTimer>
#include <chrono>
#include <deque>
#include <map>
#include <random>

#include "WindowKit.h"
#include "settings/SettingsStore.h"

namespace kavro::test {
namespace {

using Answer = MessageBoxes::Answer;
using Buttons = MessageBoxes::Buttons;

// Unset, empty, negative or otherwise unreadable text leaves ok false and gives the fallback
// without a message. A plain "0" parses and is returned as 0, so a seed of 0 can be chosen.
uint32_t envNumber(const char* name, uint32_t fallback) {
    bool ok = false;
    const uint32_t v = qEnvironmentVariable(name).toUInt(&ok);
    return ok ? v : fallback;
}

// The test body drives the run through startProgram() and oneAction(). The window lives in
// KitHarness and is replaced at each restart, while the counters, the tally and the random engine
// live here and carry on across restarts.
class WindowSoak : public ::testing::Test, public KitHarness {
  protected:
    // Gives 0 to n - 1, so n must be at least 1; callers check for empty lists first. Each draw
    // comes from m_rng, so adding, dropping or reordering one draw changes what a known seed does
    // from there on.
    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(m_rng); }
    // pick(100) gives 0 to 99, so chance(30) holds for the 30 values 0 to 29, and chance(0) never
    // holds.
    bool chance(int percent) { return pick(100) < percent; }

    // Every visible, enabled command item of a menu and its submenus.
    static void commandsOf(QMenu* menu, std::vector<QAction*>& out) {
        for (QAction* a : menu->actions()) {
            // This test comes before the descent, so a hidden or disabled submenu takes all its
            // items out with it, as it would for a user who cannot open it.
            if (!a->isVisible() || !a->isEnabled() || a->isSeparator()) continue;
            if (a->menu())
                commandsOf(a->menu(), out);
            else
                out.push_back(a);
        }
    }

    // The user chooses an item of a popped-up menu, or dismisses it.
    void chooseFrom(QMenu* menu) {
        std::vector<QAction*> items;
        commandsOf(menu, items);
        // An empty list returns before any draw, because pick(0) would have no valid range.
        // Otherwise 15 of 100 times the menu is dismissed.
        if (items.empty() || chance(15)) return;
        QAction* a = items[pick(int(items.size()))];
        // The two leading spaces show in the list of last actions that this choice belongs to the
        // action above it.
        note(std::string("  chose ") + menu->objectName().toStdString() + "/" +
             a->objectName().toStdString());
        a->trigger();
    }

    // Runs while a box is being shown, from boxes.onShow, and queues one answer that fits the
    // buttons of that box. An Ok box takes no draw.
    void answerAtRandom(const FakeMessageBoxes::Shown& shown) {
        ++m_boxes;
        switch (shown.buttons) {
            case Buttons::Ok:
                boxes.answers.push_back(Answer::Ok);
                break;
            case Buttons::YesNo:
                boxes.answers.push_back(chance(50) ? Answer::Yes : Answer::No);
                break;
            case Buttons::YesNoCancel: {
                const Answer a[] = {Answer::Yes, Answer::No, Answer::Cancel};
                boxes.answers.push_back(a[pick(3)]);
                break;
            }
        }
    }

    // Called before the action is carried out, so that a hang inside the action is reported under
    // its own name. The cut at a digit also joins numbered controls: "click butM6" and "click
    // butM7" both count as "click butM".
    void note(std::string what) {
        // Tallied by kind: the text before a quote, a digit or the widget a key went to.
        std::string kind = what.substr(0, what.find_first_of("'0123456789"));
        // "key Enter in txtSearchString" is tallied as "key Enter", and "activate (no tray icon)"
        // as "activate".
        for (const char* cut : {" in ", " ("})
            if (const auto at = kind.find(cut); at != std::string::npos) kind.resize(at);
        ++m_tally[kind];
        // The text is moved away here, so the kind has to be worked out above, and the watchdog
        // below is given the copy kept in m_last.
        m_last.push_back(std::move(what));
        if (m_last.size() > 25) m_last.pop_front();
        if (m_dog) m_dog->note(m_last.back());
    }

    // Starts the program on the settings file as it is; after the first start with a few General
    // values changed as a Save in the Properties dialog would have left them.
    void startProgram() {
        // The values are written before start() builds the window, and on a restart the old window
        // has already been stopped by the caller. The very first start takes the file untouched.
        if (m_starts > 0) {
            setValue(kSectionGeneral, QStringLiteral("CloseFormAfter"), chance(60) ? "1" : "0");
            setValue(kSectionGeneral, QStringLiteral("StayInTray"), chance(70) ? "1" : "0");
            setValue(kSectionGeneral, QStringLiteral("FullSearch"), chance(30) ? "1" : "0");
            setValue(kSectionGeneral, QStringLiteral("StartSmall"), chance(30) ? "1" : "0");
            setValue(kSectionGeneral, QStringLiteral("StartInTray"), chance(10) ? "1" : "0");
        }
        // Cleared before the new window exists and connected before show(), so a program that ends
        // while it is being shown is still noticed by the main loop.
        m_ended = false;
        TformKavro& win = start();
        // start() destroys the previous window, which leaves the old control pointers dangling;
        // they must be fetched again after each start.
        m_ui = ui(win);
        // The handler only sets a flag. Destroying the window here would delete the sender in the
        // middle of its own signal, so the main loop does that later. With win as the context
        // object, the connection goes away with the window.
        QObject::connect(&win, &TformKavro::programEnded, &win, [this] { m_ended = true; });
        win.show();
        win.activateWindow();
        // Keyboard focus follows the active window, and keyTarget() relies on it to find a widget
        // inside this window.
        QApplication::setActiveWindow(&win);
        ++m_starts;
    }

    // Focus may be nowhere or in another top-level window; the key then goes to the search box, so
    // a target always exists.
    QWidget* keyTarget() {
        QWidget* f = QApplication::focusWidget();
        return f && f->window() == &w() ? f : static_cast<QWidget*>(m_ui.txtSearchString);
    }

    void pressKey() {
        // These letters can spell work, temp and data, which occur in the folder names the test
        // creates. The colon, backslash and space let drive paths and several words appear.
        static const char letters[] = "workdtempsa:\\ ";
        struct Key {
            Qt::Key key;
            Qt::KeyboardModifiers mods;
            const char* name;
        };
        static const Key keys[] = {
            {Qt::Key_Return, Qt::NoModifier, "Enter"},
            {Qt::Key_Return, Qt::ControlModifier, "Ctrl+Enter"},
            {Qt::Key_Escape, Qt::NoModifier, "Esc"},
            {Qt::Key_Delete, Qt::NoModifier, "Delete"},
            {Qt::Key_Tab, Qt::NoModifier, "Tab"},
            {Qt::Key_Backspace, Qt::NoModifier, "Backspace"},
            {Qt::Key_Down, Qt::NoModifier, "Down"},
            {Qt::Key_Down, Qt::ShiftModifier, "Shift+Down"},
            {Qt::Key_Up, Qt::NoModifier, "Up"},
            {Qt::Key_Space, Qt::ControlModifier, "Ctrl+Space"},
        };
        QWidget* target = keyTarget();
        if (chance(55)) {
            // sizeof counts the closing zero byte: 15 - 1 = 14, so pick gives 0 to 13 and the zero
            // byte is never typed.
            const char c = letters[pick(int(sizeof letters) - 1)];
            note(std::string("type '") + c + "' in " + target->objectName().toStdString());
            QTest::keyClick(target, c);
        } else {
            const Key& k = keys[pick(int(std::size(keys)))];
            note(std::string("key ") + k.name + " in " + target->objectName().toStdString());
            QTest::keyClick(target, k.key, k.mods);
        }
    }

    void clickButton() {
        std::vector<QPushButton*> enabled;
        // findChildren also descends into dialogs owned by the main window. Their buttons report
        // another window() and are left out, so only buttons on the main window itself are
        // clicked.
        for (QPushButton* b : w().findChildren<QPushButton*>())
            if (b->window() == &w() && b->isVisible() && b->isEnabled()) enabled.push_back(b);
        if (enabled.empty()) return;
        QPushButton* b = enabled[pick(int(enabled.size()))];
        note("click " + b->objectName().toStdString());
        if (b == m_ui.butRebuild) ++m_rebuilds;
        QTest::mouseClick(b, Qt::LeftButton, Qt::NoModifier, b->rect().center());
    }

    void contextMenu() {
        QWidget* const targets[] = {
            m_ui.chkFullSearch, m_ui.txtSearchString, m_ui.lbFolders, m_ui.butM6,
            m_ui.butM7,         m_ui.butP1,           m_ui.butP3,     m_ui.butP5};
        QWidget* t = targets[pick(int(std::size(targets)))];
        // A hidden target makes this an action without effect, but it still counts, so the length
        // of the run stays fixed.
        if (!t->isVisible()) return;
        note("context menu on " + t->objectName().toStdString());
        // A scrolling list takes its mouse and context menu events on the viewport, not on the
        // outer widget. The point is therefore taken in the viewport's coordinates too.
        QWidget* receiver = t == m_ui.lbFolders ? m_ui.lbFolders->viewport() : t;
        const QPoint at = receiver->rect().center();
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, receiver->mapToGlobal(at));
        QApplication::sendEvent(receiver, &event);
    }

    void triggerMenuItem() {
        QMenu* const menus[] = {m_ui.PopupMenu1, m_ui.PopupMenu2, m_ui.PopupMenu3,
                                m_ui.PopupMenu5, m_ui.PopupMenu6, m_ui.PopupMenu7};
        QMenu* menu = menus[pick(int(std::size(menus)))];
        // The menu is not opened here, so the popup handlers of these three are called by hand
        // before the items are collected. chooseFrom() then sees the items as the handler left
        // them.
        if (menu == m_ui.PopupMenu3) parts(w()).resultListMenu().PopupMenu3Popup();
        if (menu == m_ui.PopupMenu6) parts(w()).mGroups().PopupMenu6Popup();
        if (menu == m_ui.PopupMenu7) parts(w()).pButtons().PopupMenu7Popup();
        note("menu item of " + menu->objectName().toStdString());
        chooseFrom(menu);
    }

    void listMouse() {
        QListWidget* list = m_ui.lbFolders;
        // Without rows pick(count) would have no valid range, so the double click goes to the
        // window itself, near its top left corner.
        if (!list->isVisible() || list->count() == 0) {
            note("double click on the background");
            QTest::mouseDClick(&w(), Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
            return;
        }
        const int row = pick(list->count());
        const QPoint at = list->visualItemRect(list->item(row)).center();
        if (chance(30)) {
            note("double click on list row " + std::to_string(row));
            QTest::mouseDClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, at);
        } else {
            const Qt::KeyboardModifiers mods[] = {Qt::NoModifier, Qt::ControlModifier,
                                                  Qt::ShiftModifier};
            note("click on list row " + std::to_string(row));
            QTest::mouseClick(list->viewport(), Qt::LeftButton, mods[pick(3)], at);
        }
    }

    // Reached only while the window is hidden, when keys and clicks on it make no sense. Without a
    // tray icon AppActivate() is the way back in; with one, 70 of 100 times it is a double click
    // and otherwise a right click.
    void trayAction() {
        if (!tray.shown) {
            note("activate (no tray icon)");
            w().AppActivate();
            return;
        }
        if (chance(70)) {
            note("tray double click");
            tray.mouse(TrayBackend::Mouse::LeftDoubleClick, tray.cursor);
        } else {
            note("tray right click");
            tray.mouse(TrayBackend::Mouse::RightUp, tray.cursor);
        }
    }

    // One draw shares out 100 chances: 40 keys, 25 buttons, 10 context menus, 10 menu items, 12
    // list clicks and 3 background clicks. A hidden window is handled before this draw and uses
    // none.
    void oneAction() {
        if (w().isHidden()) return trayAction();
        const int kind = pick(100);
        if (kind < 40) return pressKey();
        if (kind < 65) return clickButton();
        if (kind < 75) return contextMenu();
        if (kind < 85) return triggerMenuItem();
        if (kind < 97) return listMouse();
        note("click on the background");
        QTest::mouseClick(&w(), Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    }

    // Reads entries 1 to count in order, so the result can be compared slot by slot with the list
    // in memory.
    QStringList stored(const QString& section, int count) {
        QStringList out;
        for (int n = 1; n <= count; ++n) out << value(section, entryName(n));
        return out;
    }

    // Memory and file agree on every quick-access list, and the buttons show the lists.
    void expectMemoryMatchesTheFile() {
        // Needs a running window, since w() dereferences it; the main loop restarts an ended
        // program before it calls this.
        TformKavro& win = w();
        EXPECT_EQ(parts(win).opener().history(), stored(kSectionHistory, 10));
        EXPECT_EQ(parts(win).pButtons().entries(), stored(kSectionPermanentHistory, 5));
        EXPECT_EQ(parts(win).sButtons().entries(), stored(kSectionSbutton, 3));
        // Buttons are numbered from 1 and the lists from 0, hence n - 1. A button must be enabled
        // exactly when its slot holds a text.
        for (int n = 1; n <= 5; ++n)
            EXPECT_EQ(ui(win).pButton(n)->isEnabled(),
                      !parts(win).pButtons().entries()[n - 1].isEmpty())
                << "P" << n;
        for (int k = 1; k <= 3; ++k)
            EXPECT_EQ(ui(win).sButton(k)->isEnabled(),
                      !parts(win).sButtons().entries()[k - 1].isEmpty())
                << "S" << k;
        // Only the first entry of a group decides whether its button is enabled: it must be
        // neither the missing marker nor empty. Groups 1 and 2 appear as M6 and M7 in the message,
        // which is g + 5.
        const QString groups[] = {kSectionMbutton1, kSectionMbutton2};
        for (int g = 1; g <= 2; ++g) {
            const QString first = value(groups[g - 1], entryName(1));
            EXPECT_EQ(ui(win).mButton(g)->isEnabled(), first != kMissingMarker && !first.isEmpty())
                << "M" << g + 5;
        }
        // Empty slots are dropped first; two unused slots would otherwise count as the same folder
        // twice. A set smaller than the list then means a repeated folder.
        QStringList filled;
        for (const QString& e : parts(win).opener().history())
            if (!e.isEmpty()) filled << e;
        EXPECT_EQ(QSet<QString>(filled.begin(), filled.end()).size(), filled.size())
            << "the history holds a folder twice: " << filled.join(" | ").toStdString();
    }

    void expectOnlyWhatTheProgramWrites() {
        // The section headers are checked in the raw text, where QSettings writes the space in a
        // name as %20. Further down the same group appears decoded, as "Permanent History".
        const QByteArray bytes = readFile(iniPath());
        QSet<QString> headers;
        for (const QByteArray& line : bytes.split('\n'))
            if (line.startsWith('[')) headers.insert(QString::fromUtf8(line.trimmed()));
        const QSet<QString> allowed = {"[General]", "[History]",  "[Permanent%20History]",
                                       "[Sbutton]", "[Mbutton1]", "[Mbutton2]"};
        // subtract() changes headers itself, so the message lists just the sections that are not
        // allowed. An allowed section that is absent is no failure.
        EXPECT_TRUE(headers.subtract(allowed).isEmpty())
            << "unexpected sections: " << QStringList(headers.values()).join(" ").toStdString();

        QSettings ini(iniPath(), QSettings::IniFormat);
        EXPECT_EQ(ini.status(), QSettings::NoError);
        const QSet<QString> general = {"LeftPos",     "TopPos",      "PropLeftPos",    "PropTopPos",
                                       "Drives",      "FontName",    "FontSize",       "DataPath",
                                       "FileManager", "UseExplorer", "CloseFormAfter", "FullSearch",
                                       "StayInTray",  "StartInTray", "StartSmall"};
        // QSettings presents the [General] section of an INI file as keys without a group, so they
        // are found at the top level and General is not in the list of groups below.
        for (const QString& key : ini.childKeys())
            EXPECT_TRUE(general.contains(key)) << "General value " << key.toStdString();
        const std::map<QString, int> entries = {{"History", 10},
                                                {"Permanent History", 5},
                                                {"Sbutton", 3},
                                                {"Mbutton1", 100},
                                                {"Mbutton2", 100}};
        for (const QString& group : ini.childGroups()) {
            // ASSERT leaves this function at an unknown group, before entries.at(group) could
            // throw for it.
            ASSERT_TRUE(entries.count(group)) << "group " << group.toStdString();
            ini.beginGroup(group);
            for (const QString& key : ini.allKeys()) {
                bool ok = false;
                // A key without the prefix leaves ok false and fails. "Entry3" gives 3, which
                // passes in each group, while "Entry4" is too high for Sbutton, whose limit is 3.
                const int n = key.startsWith(QLatin1String("Entry")) ? key.mid(5).toInt(&ok) : 0;
                EXPECT_TRUE(ok && n >= 1 && n <= entries.at(group))
                    << group.toStdString() << "/" << key.toStdString();
                // QSettings reads a value with an unquoted comma back as a list of strings. A
                // folder such as "a,b" must therefore have been written so that it returns as one
                // text.
                EXPECT_EQ(ini.value(key).typeId(), QMetaType::QString)
                    << group.toStdString() << "/" << key.toStdString() << " is not a text";
            }
            ini.endGroup();
        }
        QStringList history;
        for (const QString& e : stored(kSectionHistory, 10))
            if (!e.isEmpty()) history << e;
        EXPECT_LE(history.size(), 10);
        EXPECT_EQ(QSet<QString>(history.begin(), history.end()).size(), history.size());
        // Nothing beside the file: no copy of a damaged file, no scratch files left over.
        QStringList beside = QDir(QFileInfo(iniPath()).path())
                                 .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        // drives.ini may be present or not. After its removal the list must hold Kavro.ini alone,
        // so a missing settings file fails as well as an extra one.
        beside.removeAll(QStringLiteral("drives.ini"));
        EXPECT_EQ(beside, QStringList{QStringLiteral("Kavro.ini")});
    }

    std::mt19937 m_rng;
    std::deque<std::string> m_last;
    // Kept sorted by kind, which gives the summary a stable order.
    std::map<std::string, int> m_tally;
    // Points at the watchdog local to the test body, and is null before it is made and after the
    // last stop().
    Watchdog* m_dog = nullptr;
    WindowUi m_ui;  // the running window's controls
    bool m_ended = false;
    int m_starts = 0;
    int m_boxes = 0;
    int m_rebuilds = 0;
};

TEST_F(WindowSoak, SeededRandomInputKeepsTheProgramAndItsFilesSound) {
    const uint32_t seed = envNumber("KAVRO_SOAK_SEED", 20261220);
    const int actions = int(envNumber("KAVRO_SOAK_ACTIONS", 600));
    SCOPED_TRACE("soak seed " + std::to_string(seed) + " (set KAVRO_SOAK_SEED to repeat)");
    m_rng.seed(seed);

    // Besides names that the typed letters can find, the tree holds a leading dash, a quote and a
    // comma, which are awkward in command lines and in an INI file.
    makeFolders({"Work/Temp", "Work/Reports/2024", "Work/Reports/2025", "Docs/work", "Docs/Temp",
                 "Music", "Photos/Trip", "Data/Letters", "Data/Work Old", "-dash", "quote\"d",
                 "a,b", "Temp/Work/Temp"});
    for (int i = 0; i < 30; ++i) makeFolders({QStringLiteral("Many/work%1").arg(i)});

    // Both handlers are set before the first start, because start() hands popupMenu to the
    // window's services only when it builds the window.
    boxes.onShow = [this](const FakeMessageBoxes::Shown& shown) { answerAtRandom(shown); };
    popupMenu = [this](QMenu* menu, QPoint) { chooseFrom(menu); };
    // Modal dialogs (the About box) are closed by the user soon after they open.
    QTimer closer;
    // A modal dialog runs its own event loop inside oneAction(), which does not return until the
    // dialog closes. The timer still fires in that loop and rejects the dialog; without it the run
    // would stand still until the watchdog ended it.
    closer.setInterval(5);
    QObject::connect(&closer, &QTimer::timeout, [] {
        if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
            dialog->reject();
    });
    closer.start();

    // Only a hang trips it: a second for every ten actions is many times what they take.
    Watchdog dog(std::chrono::seconds(120 + actions / 10), "soak seed " + std::to_string(seed));
    // For 600 actions the limit is 120 + 60 = 180 s for everything up to the end of the test.
    // note() changes only the text of the message and does not extend the limit.
    m_dog = &dog;
    std::printf("[  SOAK    ] seed %u, %d actions\n", seed, actions);
    const auto began = std::chrono::steady_clock::now();
    startProgram();
    int done = 0;
    for (; done < actions; ++done) {
        oneAction();
        // Delivers what the action queued, so that a program end signalled from the event loop is
        // seen below in the same round.
        QCoreApplication::processEvents();
        boxes.clear();
        if (m_ended) {
            note("program ended; starting again");
            stop();
            startProgram();
        }
        // True after 250, 500, 750 actions and so on, so a default run of 600 is checked twice on
        // the way. Stopping at the first failure keeps the actions that led to it in m_last.
        if (done % 250 == 249) {
            expectMemoryMatchesTheFile();
            if (HasFailure()) break;
        }
    }
    QCoreApplication::processEvents();
    expectMemoryMatchesTheFile();
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    // The window is destroyed before the file is examined, so anything it writes while closing is
    // included in the check.
    stop();
    m_dog = nullptr;
    expectOnlyWhatTheProgramWrites();
    std::printf(
        "[  SOAK    ] seed %u: %d actions in %.1f s, %d starts, %d boxes, %d rebuild "
        "clicks, %zu launches\n",
        seed, done, seconds, m_starts, m_boxes, m_rebuilds, launcher.requests.size());
    for (const auto& [kind, count] : m_tally) std::printf("    %5d  %s\n", count, kind.c_str());
    if (HasFailure()) {
        std::printf("[  SOAK    ] last actions:\n");
        for (const std::string& a : m_last) std::printf("    %s\n", a.c_str());
    }
}

}  // namespace
}  // namespace kavro::test
