#pragma once

#include <QByteArray>
#include <QtGlobal>

class QWidget;

namespace kavro {

// What a desktop hands a program to let one of its windows take the focus from another program:
// an xdg-activation token (Wayland) or a startup id ("..._TIME<time>", X11) from a launch, or the
// time of the user's request from the desktop's own search. Granted once, it is spent by the
// next activation that can use it; without it the window system's own rules apply (a compositor
// may only mark the window, or say that it "is ready").
class DesktopActivation final {
  public:
    // token: an xdg-activation token or a startup id ("" for none); time: the desktop's time of
    // the user's request (an X server time on X11, the compositor's on Wayland; 0 for none, and
    // then a startup id's time is taken).
    static void grant(const QByteArray& token, quint32 time = 0);

    // Raises window and asks the window system to give it the focus, with what was granted.
    // justShown: the window has just been shown from hidden; it is asked for again once it is
    // on the screen.
    static void activate(QWidget& window, bool justShown = false);

    // The time a startup id carries ("..._TIME<time>"), 0 when it names none.
    static quint32 startupIdTime(const QByteArray& startupId);
};

}  // namespace kavro
