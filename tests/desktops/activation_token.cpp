// activation_token: asks the Wayland compositor ($WAYLAND_DISPLAY) for an xdg-activation token
// and prints it, as a launcher does before it starts a program with XDG_ACTIVATION_TOKEN.
// Exit code 1 when the compositor offers no xdg-activation or gives no token.
#include <wayland-client.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// The two interfaces of the xdg-activation-v1 protocol, as its XML declares them.
const wl_interface* kNoTypes[] = {nullptr, nullptr};
// Declared ahead of its definition because kNewToken needs its address, and the activation
// requests that use kNewToken come first.
extern const wl_interface kTokenInterface;
const wl_interface* kNewToken[] = {&kTokenInterface};
const wl_interface* kTokenAndSurface[] = {nullptr, &wl_surface_interface};
const wl_interface* kSerialAndSeat[] = {nullptr, &wl_seat_interface};
const wl_interface* kSurface[] = {&wl_surface_interface};
// A request's position here is its opcode on the wire, so the order must stay:
// get_activation_token is 1, the number main() passes. In the signatures n is a new object, s a
// string, o an object and u an unsigned number.
const wl_message kActivationRequests[] = {
    {"destroy", "", kNoTypes},
    {"get_activation_token", "n", kNewToken},
    {"activate", "so", kTokenAndSurface},
};
// Version 1, three requests, no events; the counts must match the tables.
const wl_interface kActivationInterface = {"xdg_activation_v1", 1, 3,
                                           kActivationRequests, 0, nullptr};
const wl_message kTokenRequests[] = {
    {"set_serial", "uo", kSerialAndSeat},
    {"set_app_id", "s", kNoTypes},
    {"set_surface", "o", kSurface},
    {"commit", "", kNoTypes},
    {"destroy", "", kNoTypes},
};
const wl_message kTokenEvents[] = {{"done", "s", kNoTypes}};
const wl_interface kTokenInterface = {
    "xdg_activation_token_v1", 1, 5, kTokenRequests, 1, kTokenEvents};

wl_proxy* g_activation = nullptr;
std::string g_token;

// Runs while main() waits in its first roundtrip. It binds version 1, the version the tables
// describe, even if the compositor offers a higher one.
void global(void*, wl_registry* registry, uint32_t name, const char* interface, uint32_t) {
    if (std::strcmp(interface, kActivationInterface.name) == 0)
        g_activation =
            static_cast<wl_proxy*>(wl_registry_bind(registry, name, &kActivationInterface, 1));
}
void globalRemove(void*, wl_registry*, uint32_t) {}
const wl_registry_listener kRegistryListener = {global, globalRemove};

// Copies the text, since libwayland frees the event's arguments after the callback.
void done(void*, wl_proxy*, const char* token) { g_token = token; }
// libwayland reads a listener as an array of function pointers indexed by event opcode, so members
// must follow the order of kTokenEvents.
struct TokenListener {
    void (*done)(void*, wl_proxy*, const char*);
} const kTokenListener = {done};

}  // namespace

int main() {
    wl_display* display = wl_display_connect(nullptr);
    if (!display) {
        std::fprintf(stderr, "activation_token: no Wayland display\n");
        return 1;
    }
    wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &kRegistryListener, nullptr);
    // Globals are announced only as events; without this wait g_activation would still be null
    // below.
    wl_display_roundtrip(display);
    if (!g_activation) {
        std::fprintf(stderr, "activation_token: the compositor offers no xdg-activation\n");
        return 1;
    }
    // The nullptr holds the place of the new object's id, which libwayland fills in.
    wl_proxy* token = wl_proxy_marshal_constructor(g_activation, 1, &kTokenInterface, nullptr);
    wl_proxy_add_listener(
        token, reinterpret_cast<void (**)(void)>(const_cast<TokenListener*>(&kTokenListener)),
        nullptr);
    wl_proxy_marshal(token, 3);  // commit
    // The token may come later than the first roundtrip's reply, so up to ten are made; a negative
    // result means the connection failed.
    for (int round = 0; round < 10 && g_token.empty(); ++round)
        if (wl_display_roundtrip(display) < 0) break;
    if (g_token.empty()) {
        std::fprintf(stderr, "activation_token: the compositor gave no token\n");
        return 1;
    }
    std::printf("%s\n", g_token.c_str());
    wl_display_disconnect(display);
    return 0;
}
