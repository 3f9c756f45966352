#pragma once

#include <QByteArray>
#include <QtGlobal>

class QWidget;

namespace kavro {

// What a desktop hands a program to let one of its windows take the focus from another program:
// an xdg-activation token on Wayland, a startup id ("..._TIME<time>") or the X server time of
// the user's request on X11. Granted once, it is spent by the next activation that can use it;
// without it the window system's own rules apply (a compositor may only mark the window).
class DesktopActivation final {
  public:
    // token: an xdg-activation token or a startup id ("" for none); x11Time: the X server time
    // of the user's request (0 for none; a startup id's time is taken when this is 0).
    static void grant(const QByteArray& token, quint32 x11Time = 0);

    // Raises window and asks the window system to give it the focus, with what was granted.
    static void activate(QWidget& window);

    // The time a startup id carries ("..._TIME<time>"), 0 when it names none.
    static quint32 startupIdTime(const QByteArray& startupId);
};

}  // namespace kavro
