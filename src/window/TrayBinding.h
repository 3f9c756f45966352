#pragma once

#include <QObject>
#include <QStringList>

class QAction;
class QMenu;
class QWidget;

namespace kavro {

class MenuCommands;
class MessageBoxes;
class TrayBackend;
class TTrayIcon;

// The window's tray icon and the tray menu with its History and PHistory submenus. It shows the
// folders it is told and tells what was chosen.
class TrayBinding final : public QObject {
    Q_OBJECT
  public:
    // window: the window the icon stands for, which it hides and minimises. backend: the
    // notification area to use (nullptr: the system's).
    TrayBinding(QWidget& window, MessageBoxes& boxes, MenuCommands& commands, TrayBackend* backend);
    ~TrayBinding() override;

    // The icon is shown while the window is in the tray.
    void setIconShown(bool shown);
    // Hides the window and shows the icon.
    void sendToTray();
    // The window was minimised because the desktop had no notification area: it goes to the
    // tray once one appears, unless it has been brought back meanwhile.
    void waitForTray();
    void setToolTip(const QString& text);
    // False while a tray menu of the program's own is up: the activation of the program that
    // showing it brings must not show the window. Deliberate requests (the icon, Activate, a
    // second start) are not held back by it.
    bool activateAllowed() const { return ActivateAllowed; }
    // The submenus' items from the history / the P slots ("Empty" when none is filled).
    void showHistory(const QStringList& entries);
    void showPermanent(const QStringList& permanent);

  signals:
    // The icon or "&Activate": the window is to come back.
    void activateRequested();
    void propertiesRequested();
    void exitRequested();
    // History entry n / P slot n chosen in the submenus (from 1).
    void historyChosen(int n);
    void permanentChosen(int n);

  private:
    void TrayIcon1Click();
    void PopUpMenu4Popup();
    void PopUpMenu4Close();
    void trayAvailabilityChanged(bool available);

    QWidget& m_window;
    MessageBoxes& m_boxes;
    TTrayIcon* TrayIcon1 = nullptr;  // the notification-area icon
    QMenu* PopUpMenu4 = nullptr;     // the icon's menu
    QAction* hist[11] = {};          // hist1..hist10 (index 1..10): the History1 submenu
    QAction* phist[6] = {};          // phist1..phist5: the PHistory1 submenu
    QAction* Properties1 = nullptr;  // the Properties dialog over the hidden window
    QAction* Open1 = nullptr;        // brings the window back
    QAction* Exit1 = nullptr;        // ends the program
    bool ActivateAllowed = true;     // false while the menu is up
    bool m_waitingForTray = false;   // minimised until a notification area appears
    QStringList m_history;           // the folders the submenus show
    QStringList m_permanent;
};

}  // namespace kavro
