#pragma once

#include <memory>

#include "components/TrayBackend.h"

class QSystemTrayIcon;

namespace kavro {

// The notification-area backend on QSystemTrayIcon. Qt serves the icon over StatusNotifierItem
// when the session has a StatusNotifierWatcher, and as an XEmbed tray window otherwise.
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
//     means StatusNotifierItem. Activation events only come from a shown icon, so the test is
//     made when it matters.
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
    void setMenu(QMenu* menu) override;
    bool showsMenu() const override;

  private:
    // Made when first needed: Qt decides once, as its first tray icon is made, whether the
    // session has a StatusNotifier host, and a host that starts later would go unused.
    QSystemTrayIcon& icon();

    std::unique_ptr<QSystemTrayIcon> m_icon;
    QMenu* m_menu = nullptr;
};

}  // namespace kavro
