#pragma once

#include <QIcon>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>

#include "components/TrayBackend.h"

class QMenu;

namespace kavro {

// One icon in the notification area while Active, with a tooltip of at most 62 characters.
// Reports left release (OnClick), double click (OnDblClick) and right release (OnRightClick with
// the cursor's screen position). An empty tooltip at activation is sent again once control has
// returned to the event loop, so a tooltip set right after activation is the one shown.
// On hosts that report only a single activation (backend->activationOnly()), a left release is
// reported as OnDblClick, the event owners bind to "bring the window back".
class TTrayIcon final : public QObject {
    Q_OBJECT
  public:
    using NotifyEvent = std::function<void(TTrayIcon* sender)>;
    using MouseEvent = std::function<void(TTrayIcon* sender, Qt::MouseButton button,
                                          Qt::KeyboardModifiers shift, int x, int y)>;

    // The backend is not owned and must outlive the component.
    TTrayIcon(TrayBackend* backend, QObject* owner);
    // The component owns the backend (production: the window has no other use for it).
    TTrayIcon(std::unique_ptr<TrayBackend> backend, QObject* owner);
    ~TTrayIcon() override;

    bool Active() const { return m_active; }
    void setActive(bool active);
    QIcon Icon() const { return m_icon; }
    void setIcon(const QIcon& icon);
    QString ToolTip() const { return m_toolTip; }
    void setToolTip(const QString& text);

    // The menu of a right click (not owned). It is offered to the backend: a host that shows
    // menus itself (a StatusNotifierItem host over D-Bus, Qt's popup on an XEmbed icon) presents
    // it; otherwise the component pops it up at the cursor and returns at once (the request may be
    // a call on the session bus, which must be answered before the menu is used). OnRightClick
    // follows either way.
    QMenu* PopupMenu() const;
    void setPopupMenu(QMenu* menu);

    // The events; an empty handler ignores the event.
    const NotifyEvent& OnClick() const { return m_onClick; }
    void setOnClick(NotifyEvent handler) { m_onClick = std::move(handler); }
    const NotifyEvent& OnDblClick() const { return m_onDblClick; }
    void setOnDblClick(NotifyEvent handler) { m_onDblClick = std::move(handler); }
    const MouseEvent& OnRightClick() const { return m_onRightClick; }
    void setOnRightClick(MouseEvent handler) { m_onRightClick = std::move(handler); }

    // Whether the desktop has a notification area now; the handler hears when one appears or
    // goes away.
    bool available() const { return m_backend->available(); }
    void setOnAvailabilityChanged(std::function<void(bool)> handler) {
        m_onAvailabilityChanged = std::move(handler);
    }
    // The host is a StatusNotifierItem host: it draws the menu itself from the bus, and showing
    // it does not make the program the active application.
    bool hostDrawsMenu() const { return m_backend->activationOnly(); }
    // The caption of a PopupMenu item that shows TEXT as written on this host.
    QString menuText(const QString& text) const { return m_backend->menuText(text); }

    static constexpr int kMaxToolTip = 62;

  private:
    bool AddIcon();
    bool ModifyIcon();
    bool DeleteIcon();
    void HandleRightClick(QPoint cursor);
    void handleMouse(TrayBackend::Mouse mouse, QPoint cursor);

    std::unique_ptr<TrayBackend> m_ownedBackend;
    TrayBackend* m_backend;
    bool m_active = false;
    QIcon m_icon;
    QString m_toolTip;
    QPointer<QMenu> m_popupMenu;
    NotifyEvent m_onClick;
    NotifyEvent m_onDblClick;
    MouseEvent m_onRightClick;
    std::function<void(bool)> m_onAvailabilityChanged;
};

}  // namespace kavro
