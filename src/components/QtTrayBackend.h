#pragma once

#include <QIcon>
#include <QPointer>
#include <QString>
#include <memory>

#include "components/TrayBackend.h"

class QObject;
class QSystemTrayIcon;

namespace kavro {

// The notification-area backend on QSystemTrayIcon. Qt serves the icon over StatusNotifierItem
// when the session has a StatusNotifierWatcher with a host, and as an XEmbed tray window
// otherwise.
//
// Qt makes that choice once, for the whole run, the first time a QSystemTrayIcon is made or its
// availability is asked. So the backend makes its QSystemTrayIcon only when an icon is first
// shown, and answers available() itself until then: the session bus has a StatusNotifierWatcher
// with a host, or (on X11) a window owns the XEmbed system tray selection. A host that appears
// after the program started (a panel started later at login) is then used from the moment it
// is there. The backend follows the watcher's name on the bus and its host signals, and on X11
// looks at the selection's owner once a second; every change of available() is raised to the
// availability sink. Once the icon is made, available() is the state of the kind of host Qt
// chose (StatusNotifierItem or XEmbed).
//
// Mapping of QSystemTrayIcon::activated: Trigger -> LeftUp, DoubleClick -> LeftDoubleClick,
// Context -> RightUp, anything else -> Other; the position is QCursor::pos(). Over XEmbed Qt
// reports a double click as Trigger followed by DoubleClick.
//
// activationOnly() (the host reports a single activation, never a double click) is decided so:
//  1. KAVRO_TRAY_MODE=sni gives true, KAVRO_TRAY_MODE=xembed gives false;
//  2. a Wayland session has no XEmbed, so true;
//  3. otherwise, once the icon is shown, Qt's StatusNotifierItem icon has no geometry while an
//     embedded XEmbed icon is a real window with one: an empty QSystemTrayIcon::geometry()
//     means StatusNotifierItem; before that, the kind of host Qt chooses (or will choose).
//
// The menu offered with setMenu() becomes the icon's context menu: a StatusNotifierItem host
// reads it over D-Bus (dbusmenu) and shows it itself, and on XEmbed Qt pops it up at the cursor
// on a right click. A Context activation from a StatusNotifierItem host is a host that asks the
// program to show its menu (ContextMenu), so showsMenu() is true on XEmbed only.
class QtTrayBackend final : public TrayBackend {
  public:
    QtTrayBackend();
    ~QtTrayBackend() override;

    bool add(const QIcon& icon, const QString& toolTip) override;
    bool modify(const QIcon& icon, const QString& toolTip) override;
    bool remove() override;
    QPoint cursorPos() const override;
    bool activationOnly() const override;
    bool available() const override;
    void setMenu(QMenu* menu) override;
    bool showsMenu() const override;
    QString menuText(const QString& text) const override;

  private:
    void makeIcon();
    void setStatusNotifierHost(bool present);
    void checkAvailability();
    bool statusNotifierItem() const;

    std::unique_ptr<QSystemTrayIcon> m_icon;
    std::unique_ptr<QObject> m_watch;  // the bus watcher and the X11 check's timer
    QPointer<QMenu> m_menu;
    bool m_statusNotifierHost = false;  // a StatusNotifierWatcher with a host is on the bus
    bool m_iconIsItem = false;          // Qt made the icon a StatusNotifierItem
    bool m_available = false;           // what the availability sink was last told
};

}  // namespace kavro
