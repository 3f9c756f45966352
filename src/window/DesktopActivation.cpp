#include "window/DesktopActivation.h"

#include <QtGui/qguiapplication_platform.h>
#include <xcb/xcb.h>

#include <QEvent>
#include <QGuiApplication>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "window/GtkShellPresent.h"

namespace kavro {

namespace {

QByteArray s_token;
quint32 s_time = 0;

bool onPlatform(const char* name) {
    return QGuiApplication::platformName().startsWith(QLatin1String(name));
}

// Asks the window manager to activate the X11 window as the program's own request made at
// time (_NET_ACTIVE_WINDOW with source 1): a manager that prevents focus stealing compares that
// time with the user's last use of the other programs, and Qt's own request carries the time of
// the last event Qt has seen, older than the user's request through the desktop.
bool sendActiveWindow(WId window, quint32 time) {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    if (!connection) return false;
    static const char kAtom[] = "_NET_ACTIVE_WINDOW";
    xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, sizeof kAtom - 1, kAtom), nullptr);
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    if (!atom || !screen) {
        std::free(atom);
        return false;
    }
    xcb_client_message_event_t event;
    std::memset(&event, 0, sizeof event);
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = xcb_window_t(window);
    event.type = atom->atom;
    event.data.data32[0] = 1;  // from an application
    event.data.data32[1] = time;
    std::free(atom);
    xcb_send_event(connection, 0, screen->root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&event));
    xcb_flush(connection);
    return true;
}

// Activates the window again, with what is granted, once it is exposed.
class ActivateWhenExposed final : public QObject {
  public:
    explicit ActivateWhenExposed(QWidget& window) : QObject(&window), m_window(window) {
        window.windowHandle()->installEventFilter(this);
    }
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Expose && m_window.windowHandle()->isExposed()) {
            QTimer::singleShot(0, &m_window,
                               [window = &m_window] { DesktopActivation::activate(*window); });
            deleteLater();
        }
        return false;
    }

  private:
    QWidget& m_window;
};

}  // namespace

void DesktopActivation::grant(const QByteArray& token, quint32 time) {
    s_token = token;
    s_time = time ? time : startupIdTime(token);
}

void DesktopActivation::activate(QWidget& window, bool justShown) {
    window.raise();
    QWindow* handle = window.windowHandle();
    if (justShown && handle && !handle->isExposed()) {
        // Only being mapped: no window system activates it yet, and a compositor may spend
        // the token on it. Qt asks as it maps the window, and once more when it is exposed,
        // with what was granted. Qt's own request carries the time of the last X event it has
        // seen, older than the other programs' last use until the window manager's newer events
        // have come, and a window manager that prevents focus stealing (openbox) would leave the
        // window behind them. (A window that was already shown may not be exposed either, when
        // it is minimised, and is activated at once.)
        window.activateWindow();
        bool waiting = false;
        for (QObject* child : window.children())
            waiting = waiting || dynamic_cast<ActivateWhenExposed*>(child) != nullptr;
        if (!waiting) new ActivateWhenExposed(window);
        return;
    }
    const QByteArray token = std::exchange(s_token, {});
    const quint32 time = std::exchange(s_time, 0);
    if (onPlatform("wayland")) {
        if (!token.isEmpty()) {
            // Qt's xdg-activation request takes the token from the environment and removes it
            // there (so it is not handed on to programs started later).
            qputenv("XDG_ACTIVATION_TOKEN", token);
        } else if (time && presentThroughGtkShell(window, time)) {
            return;
        }
    } else if (time && onPlatform("xcb") && sendActiveWindow(window.winId(), time)) {
        return;
    }
    window.activateWindow();
}

quint32 DesktopActivation::startupIdTime(const QByteArray& startupId) {
    const qsizetype at = startupId.lastIndexOf("_TIME");
    if (at < 0) return 0;
    bool ok = false;
    const quint32 time = startupId.mid(at + 5).toUInt(&ok);
    return ok ? time : 0;
}

}  // namespace kavro
