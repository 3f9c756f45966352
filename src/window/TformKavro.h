#pragma once

#include <QPoint>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>

#include "settings/AppSettings.h"

class QFrame;
class QMenu;
class QPushButton;
class QTimer;

namespace kavro {

struct BuildHooks;
class DriveTable;
class FolderOpener;
class HistoryMenus;
class IndexRunner;
class Launcher;
class MGroups;
class MenuCommands;
class MessageBoxes;
class PButtons;
class PropHost;
class ResultListMenu;
class SButtons;
class SearchPanel;
class TformProp;
class TrayBackend;
class TrayBinding;

namespace test {
struct PartsOf;
}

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

// The main window: its lifecycle (start-up, settings, activation, closing, geometry) and the
// parts it is made of, each owning its controls and handlers. The parts know nothing of one
// another: the window connects their signals once, as it makes them (wireParts), and hands
// none of them out.
class TformKavro final : public QWidget {
    Q_OBJECT
  public:
    // Outer window sizes and the designed place. The window manager draws the frame, which took
    // FrameWidth x FrameHeight pixels around the client area (537 x 268 around 529 x 241): the
    // client area is the outer size minus that frame, so the user sees exactly these controls.
    static constexpr int CompactHeight = 116;
    static constexpr int ExpandedHeight = 268;
    static constexpr int LargeWidth = 537;
    static constexpr int SmallWidth = 273;
    static constexpr int DesignLeft = 295;
    static constexpr int DesignTop = 244;
    static constexpr int FrameWidth = 8;
    static constexpr int FrameHeight = 27;

    explicit TformKavro(const KavroServices& services, QWidget* parent = nullptr);
    ~TformKavro() override;

    void FormCreate();
    void LoadSettings();
    void TryClosingApp();
    void AppActivate();
    // Shows the window in the normal state, whatever state Qt or the window manager last had.
    void showRestored();
    void Properties1Click();
    void Exit1Click();
    // Closes the window for real, not into the tray (Exit, and the dialog's exit).
    void requestExit();
    // An end asked for from outside (a signal): the real exit as soon as the window may close,
    // which is after a running build.
    void endFromOutside();
    // Attaches the Properties dialog, which becomes a window of this one (to be destroyed before
    // it); butProp is enabled exactly while one is attached.
    void setPropDialog(TformProp* dialog);
    // Runs an operation the way an event handler runs: a store or I/O error ends it and is
    // shown by the general error report.
    void guarded(const std::function<void()>& operation);

    AppSettings& settings() { return appSettings; }
    const AppSettings& settings() const { return appSettings; }
    bool formCreated() const { return FormCreated; }
    bool exitRequested() const { return ExitRequested; }
    bool propFromTray() const { return PropFromTray; }
    void clearPropFromTray() { PropFromTray = false; }
    const DriveTable& driveTable() const;
    MessageBoxes& boxes() const;
    QString iniPath() const;
    QString indexFilePath() const;  // NativePath(DataPath + "Kavro.dat")
    QWidget* aboutBox() const { return m_about; }
    // The window as the Properties dialog sees it.
    PropHost& propHost() const { return *m_propHost; }

    // What the desktop's search and the program's start ask of the window.
    bool fullSearch() const;  // the full-search box is checked
    bool building() const;    // an index build runs
    void setSearchText(const QString& text);
    void runSearch();  // Search pressed
    // The desktop's words searched as the desktop searched them, their folders listed.
    void runWordsSearch(const QString& text);
    // Where a launch that started nothing is told instead of a message box.
    using LaunchFailureReport = std::function<void(const QString& text)>;
    // A folder opened as the window opens one (history, file manager), the window left as it is.
    void openFolderQuietly(const QString& path, const QString& nativePath,
                           const LaunchFailureReport& report);
    void openShell(const QString& path, const QString& nativePath,
                   const LaunchFailureReport& report);
    // The tray icon shown (the window starts in the tray).
    void showTrayIcon();

    // The outer size in designed pixels (one of the constants above); the window really takes
    // that size scaled for its font (layoutScale), which is the same at the designed font.
    int outerWidth() const { return m_designOuter.width(); }
    int outerHeight() const { return m_designOuter.height(); }
    void setOuterSize(int width, int height);

  signals:
    // The close handling let the window close for real: the program ends.
    void programEnded();

  protected:
    void closeEvent(QCloseEvent* event) override;  // FormCloseQuery + FormClose
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;  // a new font lays the window out again
    bool eventFilter(QObject* watched, QEvent* event) override;  // key preview, focus enter

  private:
    friend struct test::PartsOf;  // the whole-window tests drive the parts directly
    class PropFace;
    void setupControls();
    void wireParts();
    std::unique_ptr<PropHost> makePropHost();
    void arrangeControls();  // stacking and tab order over all parts' controls
    void FormClick();
    void FormDblClick();
    void Timer2Timer();
    void butAboutClick();
    void butPropClick();
    void butCloseClick();
    void writePositions();
    void applicationStateChanged(Qt::ApplicationState state);

    KavroServices m_services;
    QSize m_designOuter;
    AppSettings appSettings;
    bool FormCreated = false;
    bool ExitRequested = false;
    bool PropFromTray = false;      // the dialog was opened from the tray menu
    bool m_ended = false;           // the close handling let the window close for real
    bool m_endFromOutside = false;  // nobody may be there to answer a message box
    TformProp* m_prop = nullptr;
    QWidget* m_about = nullptr;
    QFrame* Panel1 = nullptr;         // the divider between the search row and the buttons
    QPushButton* butAbout = nullptr;  // shows the About box
    QPushButton* butProp = nullptr;   // shows the Properties dialog
    QPushButton* butClose = nullptr;  // ends the program ("E&xit")
    QTimer* Timer2 = nullptr;         // goes to the tray shortly after start with StartInTray

    std::unique_ptr<MenuCommands> m_menuCommands;
    std::unique_ptr<FolderOpener> m_opener;
    std::unique_ptr<SearchPanel> m_searchPanel;
    std::unique_ptr<PButtons> m_pButtons;
    std::unique_ptr<SButtons> m_sButtons;
    std::unique_ptr<MGroups> m_mGroups;
    std::unique_ptr<HistoryMenus> m_historyMenus;
    std::unique_ptr<ResultListMenu> m_resultListMenu;
    std::unique_ptr<TrayBinding> m_tray;
    std::unique_ptr<IndexRunner> m_indexRunner;
    std::unique_ptr<PropHost> m_propHost;
};

}  // namespace kavro
