#pragma once

#include <QtGlobal>

class QWidget;

namespace kavro {

// Asks GNOME's compositor (mutter) to bring the Wayland window of widget forward as the user's
// request made at time, through its gtk_shell1 protocol, as GTK programs do with the time a
// desktop hands over. GNOME Shell gives a search provider that time and no xdg-activation
// token, and activates no window without one. False where the compositor offers no gtk_shell1
// or the window has no surface.
bool presentThroughGtkShell(QWidget& widget, quint32 time);

}  // namespace kavro
