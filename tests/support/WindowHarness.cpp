/*
 * Runs a main window on fakes inside a temporary environment and gives tests its widgets, settings
 * file and index file. The constructor makes the folders, services() hands the window pointers to
 * the harness's own members, and createWindow() builds the window from them; ui() then looks the
 * widgets up by object name. setValue and value go through SettingsStore, while groups and keys
 * read the same file with QSettings to show its layout on disk. Settings the window reads at
 * creation must be written before createWindow().
 */
#include "WindowHarness.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QSettings>
#include <QTimer>

#include "components/TTrayIcon.h"
#include "settings/SettingsStore.h"

namespace kavro::test {

namespace {

// The slot's type chooses the class searched for, so an object with the right name but another
// class also counts as missing. EXPECT rather than ASSERT lets ui() go on and report each missing
// name in one run; the slot is then null.
template <class T>
void find(const TformKavro& window, T*& slot, const QString& name) {
    slot = window.findChild<T*>(name);
    EXPECT_NE(slot, nullptr) << "no " << name.toStdString() << " in the main window";
}

template <class T>
void find(const TformKavro& window, T*& slot, const char* name) {
    find(window, slot, QLatin1String(name));
}

}  // namespace

WindowUi ui(const TformKavro& window) {
    WindowUi u;
    find(window, u.chkFullSearch, "chkFullSearch");
    // Pointers to the members let the loop fill them by number: n = 3 looks up "butP3" and stores
    // it through p[2].
    QPushButton** p[] = {&u.butP1, &u.butP2, &u.butP3, &u.butP4, &u.butP5};
    for (int n = 1; n <= 5; ++n) find(window, *p[n - 1], QStringLiteral("butP%1").arg(n));
    find(window, u.butM6, "butM6");
    find(window, u.butM7, "butM7");
    find(window, u.butS8, "butS8");
    find(window, u.butS9, "butS9");
    find(window, u.butS0, "butS0");
    find(window, u.GroupBox1, "GroupBox1");
    QLabel** labels[] = {&u.Label1, &u.Label2, &u.Label3, &u.Label4, &u.Label5};
    for (int n = 1; n <= 5; ++n) find(window, *labels[n - 1], QStringLiteral("Label%1").arg(n));
    find(window, u.txtSearchString, "txtSearchString");
    find(window, u.butSearch, "butSearch");
    find(window, u.butCancel, "butCancel");
    find(window, u.butSelect, "butSelect");
    find(window, u.butRebuild, "butRebuild");
    find(window, u.lbFolders, "lbFolders");
    find(window, u.Panel1, "Panel1");
    find(window, u.butAbout, "butAbout");
    find(window, u.butProp, "butProp");
    find(window, u.Button6, "Button6");
    find(window, u.Button7, "Button7");
    find(window, u.butClearHistory, "butClearHistory");
    find(window, u.butClose, "butClose");
    find(window, u.Timer2, "Timer2");
    find(window, u.TrayIcon1, "TrayIcon1");
    QMenu** menus[] = {&u.PopupMenu1, &u.PopupMenu2, &u.PopupMenu3, &u.PopUpMenu4,
                       &u.PopupMenu5, &u.PopupMenu6, &u.PopupMenu7};
    // The names are spelled out because the fourth has a capital U (PopUpMenu4) and findChild
    // compares case, so a pattern with a number would miss it.
    const char* menuNames[] = {"PopupMenu1", "PopupMenu2", "PopupMenu3", "PopUpMenu4",
                               "PopupMenu5", "PopupMenu6", "PopupMenu7"};
    for (int i = 0; i < 7; ++i) find(window, *menus[i], menuNames[i]);
    // The arrays are indexed by the number in the name; element 0 stays null.
    for (int n = 1; n <= 10; ++n) {
        find(window, u.popup[n], QStringLiteral("popup%1").arg(n));
        find(window, u.hist[n], QStringLiteral("hist%1").arg(n));
    }
    for (int n = 1; n <= 5; ++n) {
        find(window, u.ppopup[n], QStringLiteral("ppopup%1").arg(n));
        find(window, u.phist[n], QStringLiteral("phist%1").arg(n));
        find(window, u.AssignasP[n], QStringLiteral("AssignasP%1").arg(n));
        // The name is joined by hand because arg() would read "ClearP%11" as place marker 11 and
        // swallow the final 1. For n = 2 this gives "ClearP21".
        find(window, u.ClearP1[n],
             QStringLiteral("ClearP") + QString::number(n) + QLatin1Char('1'));
    }
    find(window, u.OpenDOSbox, "OpenDOSbox");
    find(window, u.Copytoclipboard, "Copytoclipboard");
    find(window, u.AddtoM6, "AddtoM6");
    find(window, u.AddtoM7, "AddtoM7");
    find(window, u.AssignallinlistboxtoM6, "AssignallinlistboxtoM6");
    find(window, u.AssignallinlistboxtoM7, "AssignallinlistboxtoM7");
    find(window, u.Deletemarkedfoldersinlist1, "Deletemarkedfoldersinlist1");
    find(window, u.ShowM61, "ShowM61");
    find(window, u.ShowM71, "ShowM71");
    find(window, u.ClearM61, "ClearM61");
    find(window, u.ClearM71, "ClearM71");
    find(window, u.Properties1, "Properties1");
    find(window, u.Open1, "Open1");
    find(window, u.Exit1, "Exit1");
    return u;
}

// Null for n outside 1 to 5, so a caller has to stay in range before using the result.
QPushButton* WindowUi::pButton(int n) const {
    QPushButton* const buttons[] = {butP1, butP2, butP3, butP4, butP5};
    return n >= 1 && n <= 5 ? buttons[n - 1] : nullptr;
}

QPushButton* WindowUi::sButton(int k) const {
    QPushButton* const buttons[] = {butS8, butS9, butS0};
    return k >= 1 && k <= 3 ? buttons[k - 1] : nullptr;
}

QPushButton* WindowUi::mButton(int g) const { return g == 1 ? butM6 : g == 2 ? butM7 : nullptr; }

WindowHarness::WindowHarness() {
    m_driveC = env.makeDir(QStringLiteral("drive-c"));
    // The closing slash is part of the value: indexPath() appends the file name directly.
    m_dataDir = env.makeDir(QStringLiteral("kavro-data")) + QLatin1Char('/');
    drives.set(QLatin1Char('C'), m_driveC);
    windowsDirectory = m_dataDir;
}

// The window holds pointers to the fakes, so it goes before any member of the harness does.
WindowHarness::~WindowHarness() { destroyWindow(); }

KavroServices WindowHarness::services() {
    KavroServices s;
    s.boxes = &boxes;
    s.launcher = &launcher;
    s.drives = &drives;
    s.trayBackend = &tray;
    s.iniPath = iniPath();
    s.windowsDirectory = [this] { return windowsDirectory; };
    s.trayAvailable = [this] { return trayAvailable; };
    s.popupMenu = [](QMenu*, QPoint) {};
    s.buildThreads = 2;
    return s;
}

TformKavro& WindowHarness::createWindow() {
    // Assigning to m_window alone would build the new window while the old one is still alive.
    destroyWindow();
    m_window = std::make_unique<TformKavro>(services());
    return *m_window;
}

void WindowHarness::destroyWindow() { m_window.reset(); }

void WindowHarness::setValue(const QString& section, const QString& name, const QString& text) {
    SettingsStore store(iniPath());
    store.WriteString(section, name, text);
}

// The marker lets a test tell a missing entry from one stored as an empty string.
QString WindowHarness::value(const QString& section, const QString& name) {
    SettingsStore store(iniPath());
    return store.ReadString(section, name, kMissingMarker);
}

// The store keeps "Kavro\Ini\General" in QSettings' top level, which the file shows as
// [General]; the other sections are groups.
QStringList WindowHarness::groups() const {
    QSettings ini(iniPath(), QSettings::IniFormat);
    QStringList g = ini.childGroups();
    if (!ini.childKeys().isEmpty()) g << QStringLiteral("General");
    g.sort();
    return g;
}

QStringList WindowHarness::keys(const QString& group) const {
    QSettings ini(iniPath(), QSettings::IniFormat);
    // The keys shown under [General] are QSettings' top level, so no group is opened for them;
    // beginGroup("General") would address a different group.
    if (group != QLatin1String("General")) ini.beginGroup(group);
    QStringList k = ini.childKeys();
    k.sort();
    return k;
}

void WindowHarness::makeFolders(const QStringList& relativePaths) {
    for (const QString& p : relativePaths) QDir().mkpath(m_driveC + QLatin1Char('/') + p);
}

void WindowHarness::writeIndex(const std::string& bytes) {
    QFile f(indexPath());
    // Truncate drops the bytes of an earlier index, so a shorter one leaves no old tail.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return;
    f.write(bytes.data(), qint64(bytes.size()));
}

}  // namespace kavro::test
