#pragma once

#include <QFont>
#include <QPoint>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>

#include "settings/AppSettings.h"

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

struct BuildHooks;
class DriveTable;
class Launcher;
class MessageBoxes;
class TTrayIcon;
class TrayBackend;
class TformProp;

// The seams of the main window. Production fills them with the real services; tests with fakes.
struct KavroServices {
    MessageBoxes* boxes = nullptr;
    Launcher* launcher = nullptr;
    const DriveTable* drives = nullptr;
    TrayBackend* trayBackend = nullptr;
    // Whether the desktop has a notification area that can show the tray icon; unset means it
    // has one.
    std::function<bool()> trayAvailable;
    QString iniPath;  // settings file; empty means SettingsStore::defaultIniPath()
    // The folder that stands for the Windows directory ("" when it cannot be had).
    std::function<QString()> windowsDirectory;
    // Pops a menu up at a screen point and returns when it has closed. Tests record the point
    // and trigger an item instead.
    std::function<void(QMenu* menu, QPoint screenPos)> popupMenu;
    // Worker threads of an index build (0: the builder's default).
    unsigned buildThreads = 0;
    // Seams of the index build for tests; nullptr in production.
    const BuildHooks* buildHooks = nullptr;
};

// The main window. Handlers keep the names of the controls they belong to; each stays thin and
// calls named operations that tests drive without a display.
class TformKavro final : public QWidget {
    Q_OBJECT
  public:
    static constexpr int CompactHeight = 116;
    static constexpr int ExpandedHeight = 268;
    static constexpr int LargeWidth = 537;
    static constexpr int SmallWidth = 273;
    static constexpr int DesignLeft = 295;
    static constexpr int DesignTop = 244;
    // The four sizes above are outer window sizes of the original frame, whose border and caption
    // took FrameWidth x FrameHeight pixels (outer 537 x 268 around a 529 x 241 client area). The
    // window manager draws our frame, so the client area is sized to outer size minus that frame:
    // at every size the user sees exactly the controls the original showed.
    static constexpr int FrameWidth = 8;
    static constexpr int FrameHeight = 27;

    explicit TformKavro(const KavroServices& services, QWidget* parent = nullptr);
    ~TformKavro() override;

    // --- state owned by the window
    AppSettings appSettings;
    QStringList HistoryEntries;   // 10 slots, entry 1 the most recent; "" marks an empty slot
    QStringList PHistoryEntries;  // 5 slots, the P buttons
    QStringList SbuttonEntries;   // 3 slots: S8, S9, S0
    bool FormCreated = false;
    bool ExitRequested = false;
    bool ActivateAllowed = true;
    bool PropFromTray = false;

    const KavroServices& services() const { return m_services; }
    const DriveTable& driveTable() const;
    MessageBoxes& boxes() const;
    QString iniPath() const;
    // Native path of the index file: NativePath(DataPath + "Kavro.dat").
    QString indexFilePath() const;

    // --- lifecycle (window/)
    void FormCreate();
    void LoadSettings();
    void TryClosingApp();
    void AppActivate();
    // Shows the window in the normal state, whatever state Qt or the window manager last had.
    void showRestored();
    void FormClick();
    void FormDblClick();
    void Timer2Timer();
    void butAboutClick();
    void butPropClick();
    void Properties1Click();
    void butCloseClick();
    void Exit1Click();
    // Attaches the Properties dialog, which becomes a window of this one (to be destroyed before
    // it); butProp is enabled exactly while one is attached.
    void setPropDialog(TformProp* dialog);
    QWidget* aboutBox() const { return m_about; }

    // --- geometry in outer sizes (see FrameWidth)
    int outerWidth() const;
    int outerHeight() const;
    void setOuterSize(int width, int height);
    // Expanded and large, with lbFolders and Label2 shown and the list emptied: the first steps
    // of every listing.
    void showEmptyList();
    // Adds one path to lbFolders, which keeps its items sorted without regard to case.
    void addFolderItem(const QString& path);

    // --- search, list, opening (window/)
    void butSearchClick();
    uint16_t SearchIndex(const QString& s);
    void butCancelClick();
    void butRebuildClick();
    void RebuildIndex();  // shows the status box; reports missing drives; throws on I/O errors
    void butSelectClick();
    void lbFoldersDblClick();
    void DeleteMarked();
    void OpenFolder(QString Path, bool InvertClose, bool MoreToFollow);
    void OpenDOSboxClick();
    void CopytoclipboardClick();
    // Runs an operation the way an event handler runs: a store or I/O error ends it and is
    // shown by the general error report.
    void guarded(const std::function<void()>& operation);
    uint64_t lastBuildUnreadable() const { return m_lastUnreadable; }
    bool building() const { return m_building; }

    // The command-line texts OpenFolder and OpenDOSboxClick build.
    static QString explorerCommandLine(const QString& path);
    static QString fileManagerCommandLine(const QString& fileManager, const QString& path);
    static QString shellCommandLine(const QString& path);

    // --- quick access (quickaccess/)
    void setupQuickAccess();  // builds PopupMenu1..7 and their bindings; called by the constructor
    void UpdateHistory();
    void UpdatePkeys();
    void Button6Click();
    void Button7Click();
    void popupClick(int n);   // popup1Click .. popup10Click
    void ppopupClick(int n);  // ppopup1Click .. ppopup5Click
    void butClearHistoryClick();
    void chkFullSearchClick();
    void AssignAs(int n, const QString& folder);
    void AssignasPClick(int n);
    void ClearP(int n);
    void butPClick(int n);
    void PopupMenu7Popup();
    void AssignSbut(int k);
    void SearchClick(QObject* sender, int k);
    void AddToMbutton(int g);
    void OpenFoldersM(int g);
    void AssignAllToM(int g);
    void ShowFoldersM(int g);
    void ClearM(int g);
    void PopupMenu3Popup();
    void PopupMenu6Popup();

    // --- tray (quickaccess/ binds the component; components/ implements it)
    void setupTray();
    void TrayIcon1Click();
    // Show and hide of the tray menu, however the host presents it.
    void PopUpMenu4Popup();
    void PopUpMenu4Close();
    void Open1Click();

    // --- controls; object names equal the member names
    QCheckBox* chkFullSearch = nullptr;
    QPushButton* butP1 = nullptr;
    QPushButton* butP2 = nullptr;
    QPushButton* butP3 = nullptr;
    QPushButton* butP4 = nullptr;
    QPushButton* butP5 = nullptr;
    QPushButton* butM6 = nullptr;
    QPushButton* butM7 = nullptr;
    QPushButton* butS8 = nullptr;
    QPushButton* butS9 = nullptr;
    QPushButton* butS0 = nullptr;
    QGroupBox* GroupBox1 = nullptr;
    QLabel* Label3 = nullptr;
    QLabel* Label4 = nullptr;
    QLabel* Label5 = nullptr;
    QLabel* Label1 = nullptr;
    QLineEdit* txtSearchString = nullptr;
    QPushButton* butSearch = nullptr;
    QPushButton* butCancel = nullptr;
    QLabel* Label2 = nullptr;
    QListWidget* lbFolders = nullptr;
    QPushButton* butSelect = nullptr;
    QPushButton* butRebuild = nullptr;
    QFrame* Panel1 = nullptr;
    QPushButton* butAbout = nullptr;
    QPushButton* butProp = nullptr;
    QPushButton* Button6 = nullptr;
    QPushButton* Button7 = nullptr;
    QPushButton* butClearHistory = nullptr;
    QPushButton* butClose = nullptr;
    QTimer* Timer2 = nullptr;
    TTrayIcon* TrayIcon1 = nullptr;

    QMenu* PopupMenu1 = nullptr;  // History (context menu of chkFullSearch, Button6)
    QMenu* PopupMenu2 = nullptr;  // PHistory (Button7)
    QMenu* PopupMenu3 = nullptr;  // context menu of lbFolders
    QMenu* PopUpMenu4 = nullptr;  // tray menu
    QMenu* PopupMenu5 = nullptr;  // context menu of txtSearchString
    QMenu* PopupMenu6 = nullptr;  // context menu of butM6, butM7
    QMenu* PopupMenu7 = nullptr;  // context menu of butP1..butP5

    // Menu items the lifecycle and tests reach by name (quickaccess/ creates them).
    QAction* popup[11] = {};     // popup1..popup10 (index 1..10)
    QAction* hist[11] = {};      // hist1..hist10
    QAction* ppopup[6] = {};     // ppopup1..ppopup5
    QAction* phist[6] = {};      // phist1..phist5
    QAction* AssignasP[6] = {};  // AssignasP1..AssignasP5
    QAction* ClearP1[6] = {};    // ClearP11..ClearP51 (index 1..5)
    QAction* OpenDOSbox = nullptr;
    QAction* Copytoclipboard = nullptr;
    QAction* AddtoM6 = nullptr;
    QAction* AddtoM7 = nullptr;
    QAction* AssignallinlistboxtoM6 = nullptr;
    QAction* AssignallinlistboxtoM7 = nullptr;
    QAction* Deletemarkedfoldersinlist1 = nullptr;
    QAction* ShowM61 = nullptr;
    QAction* ShowM71 = nullptr;
    QAction* ClearM61 = nullptr;
    QAction* ClearM71 = nullptr;
    QAction* Properties1 = nullptr;
    QAction* Open1 = nullptr;
    QAction* Exit1 = nullptr;

    QPushButton* pButton(int n) const;  // butP1..butP5
    QPushButton* sButton(int k) const;  // 1: butS8, 2: butS9, 3: butS0
    QPushButton* mButton(int g) const;  // 1: butM6, 2: butM7

  signals:
    // The close handling let the window close for real: the program ends.
    void programEnded();

  protected:
    void closeEvent(QCloseEvent* event) override;  // FormCloseQuery + FormClose
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;  // key preview, focus enter

  private:
    void setupControls();
    void connectHandlers();
    void showPopup(QMenu* menu, QPoint screenPos);
    // Key preview of the window: Enter (default button), Ctrl+Enter, Esc, and Delete in the list.
    bool previewKey(QObject* receiver, QKeyEvent* event);
    void FormKeyDown(QKeyEvent* event);
    void txtSearchStringEnter();
    void lbFoldersEnter();
    void setDefaultButton(QPushButton* button);
    QPushButton* defaultButton() const;
    void openSelection(bool invertClose);
    void writePositions();
    void applicationStateChanged(Qt::ApplicationState state);

    KavroServices m_services;
    TformProp* m_prop = nullptr;
    QWidget* m_about = nullptr;
    uint64_t m_lastUnreadable = 0;
    bool m_building = false;
    bool m_ended = false;  // the close handling let the window close for real
    QPushButton* m_defaultButton = nullptr;
};

}  // namespace kavro
