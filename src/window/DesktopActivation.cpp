#include "window/DesktopActivation.h"

#include <QtGui/qguiapplication_platform.h>
#include <xcb/xcb.h>

#include <QGuiApplication>
#include <QWidget>
#include <QWindow>
#include <cstdlib>
#include <cstring>

namespace kavro {

namespace {

QByteArray s_token;
quint32 s_x11Time = 0;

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

}  // namespace

void DesktopActivation::grant(const QByteArray& token, quint32 x11Time) {
    s_token = token;
    s_x11Time = x11Time ? x11Time : startupIdTime(token);
}

void DesktopActivation::activate(QWidget& window) {
    window.raise();
    if (onPlatform("wayland")) {
        // Qt's xdg-activation request takes the token from the environment and removes it there
        // (so it is not handed on to programs started later).
        if (!s_token.isEmpty()) qputenv("XDG_ACTIVATION_TOKEN", s_token);
        s_token.clear();
        s_x11Time = 0;
        window.activateWindow();
        return;
    }
    // A window that is only being mapped cannot be activated yet: Qt asks when it is mapped,
    // and the time stays granted for the request made once it is exposed.
    const QWindow* handle = window.windowHandle();
    if (s_x11Time && onPlatform("xcb") && handle && handle->isExposed() &&
        sendActiveWindow(window.winId(), s_x11Time)) {
        s_token.clear();
        s_x11Time = 0;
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
