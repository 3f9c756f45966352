#pragma once

#include <QList>
#include <QPoint>
#include <QRect>

class QWidget;

namespace kavro {

// A screen as a window placement sees it: all of it, and the part free of panels.
struct ScreenArea {
    QRect geometry;
    QRect available;
};

// Where a window whose frame is `frame` opens. A place on a screen is kept as it is: the frame's
// top edge lies on one screen over at least kGripWidth pixels (the whole width of a narrower
// window), so that it can be seen and taken by its title. Any other place moves to the nearest
// screen (the one closest to the frame's top-left corner), the window inside its available
// area as far as it fits, top-left first. Without screens the place is kept.
QPoint placeOnScreen(const QRect& frame, const QList<ScreenArea>& screens);
inline constexpr int kGripWidth = 40;

// Moves a top-level window that stands on no screen of the desktop onto the nearest one, by
// placeOnScreen; a window on a screen does not move.
void keepOnScreen(QWidget& window);

}  // namespace kavro
