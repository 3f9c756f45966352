#include "window/GtkShellPresent.h"

#include <qpa/qplatformnativeinterface.h>
#include <wayland-client.h>

#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QWidget>
#include <QWindow>
#include <cstring>

namespace kavro {

namespace {

// The two interfaces of GNOME's gtk_shell1 protocol (version 1) that are used here, as its XML
// declares them: gtk_shell1.get_gtk_surface (request 0) and gtk_surface1.present (request 3).
const wl_interface* g_noTypes[] = {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
extern const wl_interface g_gtkSurfaceInterface;
const wl_interface* g_newSurfaceTypes[] = {&g_gtkSurfaceInterface, &wl_surface_interface};
const wl_interface* g_bellTypes[] = {&g_gtkSurfaceInterface};
const wl_message g_shellRequests[] = {
    {"get_gtk_surface", "no", g_newSurfaceTypes},
    {"set_startup_id", "?s", g_noTypes},
    {"system_bell", "?o", g_bellTypes},
};
const wl_message g_shellEvents[] = {{"capabilities", "u", g_noTypes}};
const wl_interface g_gtkShellInterface = {"gtk_shell1", 1, 3, g_shellRequests, 1, g_shellEvents};
const wl_message g_surfaceRequests[] = {
    {"set_dbus_properties", "?s?s?s?s?s?s", g_noTypes},
    {"set_modal", "", g_noTypes},
    {"unset_modal", "", g_noTypes},
    {"present", "u", g_noTypes},
};
const wl_message g_surfaceEvents[] = {{"configure", "a", g_noTypes}};
const wl_interface g_gtkSurfaceInterface = {"gtk_surface1",    1, 4,
                                            g_surfaceRequests, 1, g_surfaceEvents};
constexpr uint32_t kGetGtkSurface = 0;
constexpr uint32_t kPresent = 3;

// Events on the objects made here are not needed; a listener that ignores them keeps them from
// reaching code that expects none.
void ignoreCapabilities(void*, wl_proxy*, uint32_t) {}
void ignoreConfigure(void*, wl_proxy*, wl_array*) {}
struct ShellListener {
    void (*capabilities)(void*, wl_proxy*, uint32_t);
} const g_shellListener = {ignoreCapabilities};
struct SurfaceListener {
    void (*configure)(void*, wl_proxy*, wl_array*);
} const g_surfaceListener = {ignoreConfigure};

template <class Listener>
void listen(wl_proxy* proxy, const Listener& listener) {
    wl_proxy_add_listener(
        proxy, reinterpret_cast<void (**)(void)>(const_cast<Listener*>(&listener)), nullptr);
}

// The compositor's gtk_shell1, bound once on Qt's connection (nullptr where there is none).
// The globals are read on a queue of their own, so Qt's events are neither read nor dispatched
// here out of turn.
wl_proxy* gtkShell(wl_display* display) {
    static wl_display* s_display = nullptr;
    static wl_proxy* s_shell = nullptr;
    if (s_display == display) return s_shell;
    s_display = display;
    s_shell = nullptr;
    wl_event_queue* queue = wl_display_create_queue(display);
    auto* wrapper = static_cast<wl_display*>(wl_proxy_create_wrapper(display));
    wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(wrapper), queue);
    wl_registry* registry = wl_display_get_registry(wrapper);
    static const wl_registry_listener registryListener = {
        [](void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t) {
            auto* shell = static_cast<wl_proxy**>(data);
            if (!*shell && std::strcmp(interface, g_gtkShellInterface.name) == 0)
                *shell = static_cast<wl_proxy*>(
                    wl_registry_bind(registry, name, &g_gtkShellInterface, 1));
        },
        [](void*, wl_registry*, uint32_t) {}};
    wl_registry_add_listener(registry, &registryListener, &s_shell);
    wl_display_roundtrip_queue(display, queue);
    if (s_shell) {
        wl_proxy_set_queue(s_shell, nullptr);  // Qt's queue from now on
        listen(s_shell, g_shellListener);
    }
    wl_registry_destroy(registry);
    wl_proxy_wrapper_destroy(wrapper);
    wl_event_queue_destroy(queue);
    return s_shell;
}

// The gtk_surface1 of a widget's window for as long as its wl_surface lives: Qt makes the
// surface anew each time the window is shown, and the compositor takes one gtk_surface1 per
// surface only (a second request is an error that ends the connection).
class GtkSurface final : public QObject {
  public:
    GtkSurface(QWidget& widget, wl_proxy* proxy) : QObject(&widget), m_proxy(proxy) {
        widget.installEventFilter(this);
    }
    ~GtkSurface() override { wl_proxy_destroy(m_proxy); }
    wl_proxy* proxy() const { return m_proxy; }
    bool live() const { return m_live; }
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Hide && m_live) {
            m_live = false;
            deleteLater();
        }
        return false;
    }

  private:
    wl_proxy* m_proxy;
    bool m_live = true;
};

}  // namespace

bool presentThroughGtkShell(QWidget& widget, quint32 time) {
    QWindow* window = widget.windowHandle();
    QPlatformNativeInterface* native = QGuiApplication::platformNativeInterface();
    if (!window || !native || !widget.isVisible()) return false;
    auto* display = static_cast<wl_display*>(native->nativeResourceForIntegration("wl_display"));
    auto* surface = static_cast<wl_proxy*>(native->nativeResourceForWindow("surface", window));
    wl_proxy* shell = display && surface ? gtkShell(display) : nullptr;
    if (!shell) return false;
    GtkSurface* gtkSurface = nullptr;
    for (QObject* child : widget.children())
        if (auto* candidate = dynamic_cast<GtkSurface*>(child); candidate && candidate->live())
            gtkSurface = candidate;
    if (!gtkSurface) {
        wl_proxy* proxy = wl_proxy_marshal_constructor(shell, kGetGtkSurface,
                                                       &g_gtkSurfaceInterface, nullptr, surface);
        if (!proxy) return false;
        listen(proxy, g_surfaceListener);
        gtkSurface = new GtkSurface(widget, proxy);
    }
    wl_proxy_marshal(gtkSurface->proxy(), kPresent, time);
    wl_display_flush(display);
    return true;
}

}  // namespace kavro
