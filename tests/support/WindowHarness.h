#pragma once

#include <QString>
#include <QStringList>
#include <memory>

#include "FakeMessageBoxes.h"
#include "FakeTrayBackend.h"
#include "QtPrinters.h"
#include "RecordingLauncher.h"
#include "TempEnv.h"
#include "platform/DriveTable.h"
#include "window/FolderOpener.h"
#include "window/HistoryMenus.h"
#include "window/IndexRunner.h"
#include "window/MGroups.h"
#include "window/PButtons.h"
#include "window/ResultListMenu.h"
#include "window/SButtons.h"
#include "window/SearchPanel.h"
#include "window/TformKavro.h"
#include "window/TrayBinding.h"

class QAction;
class QCheckBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QPushButton;
class QTimer;

namespace kavro {
class TTrayIcon;
}

namespace kavro::test {

// The main window's controls, menus and menu items, found by their object names as a user's
// script would find them. Plain pointers into the window: take a fresh one after the window has
// been made anew.
struct WindowUi {
    QCheckBox* chkFullSearch = nullptr;
    QPushButton *butP1 = nullptr, *butP2 = nullptr, *butP3 = nullptr, *butP4 = nullptr,
                *butP5 = nullptr;
    QPushButton *butM6 = nullptr, *butM7 = nullptr;
    QPushButton *butS8 = nullptr, *butS9 = nullptr, *butS0 = nullptr;
    QGroupBox* GroupBox1 = nullptr;
    QLabel *Label1 = nullptr, *Label2 = nullptr, *Label3 = nullptr, *Label4 = nullptr,
           *Label5 = nullptr;
    QLineEdit* txtSearchString = nullptr;
    QPushButton *butSearch = nullptr, *butCancel = nullptr, *butSelect = nullptr,
                *butRebuild = nullptr;
    QListWidget* lbFolders = nullptr;
    QFrame* Panel1 = nullptr;
    QPushButton *butAbout = nullptr, *butProp = nullptr, *Button6 = nullptr, *Button7 = nullptr,
                *butClearHistory = nullptr, *butClose = nullptr;
    QTimer* Timer2 = nullptr;
    TTrayIcon* TrayIcon1 = nullptr;

    QMenu *PopupMenu1 = nullptr, *PopupMenu2 = nullptr, *PopupMenu3 = nullptr,
          *PopUpMenu4 = nullptr, *PopupMenu5 = nullptr, *PopupMenu6 = nullptr,
          *PopupMenu7 = nullptr;

    QAction* popup[11] = {};     // popup1..popup10 (index 1..10)
    QAction* hist[11] = {};      // hist1..hist10
    QAction* ppopup[6] = {};     // ppopup1..ppopup5
    QAction* phist[6] = {};      // phist1..phist5
    QAction* AssignasP[6] = {};  // AssignasP1..AssignasP5
    QAction* ClearP1[6] = {};    // ClearP11..ClearP51 (index 1..5)
    QAction *OpenDOSbox = nullptr, *Copytoclipboard = nullptr, *AddtoM6 = nullptr,
            *AddtoM7 = nullptr, *AssignallinlistboxtoM6 = nullptr,
            *AssignallinlistboxtoM7 = nullptr, *Deletemarkedfoldersinlist1 = nullptr,
            *ShowM61 = nullptr, *ShowM71 = nullptr, *ClearM61 = nullptr, *ClearM71 = nullptr,
            *Properties1 = nullptr, *Open1 = nullptr, *Exit1 = nullptr;

    QPushButton* pButton(int n) const;  // butP1..butP5
    QPushButton* sButton(int k) const;  // 1: butS8, 2: butS9, 3: butS0
    QPushButton* mButton(int g) const;  // 1: butM6, 2: butM7
};

// Every name above looked up in the window; a name that is missing fails the running test.
WindowUi ui(const TformKavro& window);

// The parts of a whole window, for the tests that drive one of them directly.
struct PartsOf {
    const TformKavro& window;
    SearchPanel& searchPanel() const { return *window.m_searchPanel; }
    FolderOpener& opener() const { return *window.m_opener; }
    HistoryMenus& historyMenus() const { return *window.m_historyMenus; }
    PButtons& pButtons() const { return *window.m_pButtons; }
    SButtons& sButtons() const { return *window.m_sButtons; }
    MGroups& mGroups() const { return *window.m_mGroups; }
    ResultListMenu& resultListMenu() const { return *window.m_resultListMenu; }
    TrayBinding& tray() const { return *window.m_tray; }
    IndexRunner& indexRunner() const { return *window.m_indexRunner; }
};
inline PartsOf parts(const TformKavro& window) { return PartsOf{window}; }

// Everything a main window needs in a test: a temporary environment, drive C mapped to the
// folder driveC() inside it, scripted message boxes, a recording launcher, a fake tray, and a
// settings file of its own. The data folder (the "Windows directory") is dataDir(), outside
// drive C, so the index never lists itself.
class WindowHarness {
  public:
    WindowHarness();
    virtual ~WindowHarness();

    KavroServices services();
    // Creates the window (which reads the settings as it is created). One window at a time.
    TformKavro& createWindow();
    TformKavro& window() { return *m_window; }
    void destroyWindow();

    QString iniPath() const { return env.configHome() + QStringLiteral("/Kavro/Kavro.ini"); }
    QString driveC() const { return m_driveC; }
    QString dataDir() const { return m_dataDir; }  // native, ends with "/"
    QString indexPath() const { return m_dataDir + QStringLiteral("Kavro.dat"); }

    // Settings file access through the store.
    void setValue(const QString& section, const QString& name, const QString& text);
    QString value(const QString& section, const QString& name);  // "ErRoR" when missing
    // Groups and keys of the settings file as written ("General", "Permanent History", ...).
    QStringList groups() const;
    QStringList keys(const QString& group) const;

    // Creates folders below drive C ("Work/Temp" creates Work and Work/Temp).
    void makeFolders(const QStringList& relativePaths);
    // Writes these bytes as the index file (records made with appendRecord).
    void writeIndex(const std::string& bytes);

    TempEnv env;
    DriveTable drives;
    FakeMessageBoxes boxes;
    RecordingLauncher launcher;
    FakeTrayBackend tray;
    QString windowsDirectory;   // what the window is told the Windows directory is
    bool trayAvailable = true;  // whether the desktop can show the tray icon

  private:
    QString m_driveC;
    QString m_dataDir;
    std::unique_ptr<TformKavro> m_window;
};

}  // namespace kavro::test
