#include "components/ScreenPlace.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <algorithm>
#include <cstdint>
#include <limits>

namespace kavro {

namespace {

bool topEdgeOn(const QRect& frame, const QRect& screen) {
    if (frame.top() < screen.top() || frame.top() > screen.bottom()) return false;
    const int shared =
        std::min(frame.right(), screen.right()) - std::max(frame.left(), screen.left()) + 1;
    return shared >= std::min(kGripWidth, frame.width());
}

int64_t squaredDistance(const QPoint& point, const QRect& rect) {
    const int64_t dx =
        std::max<int64_t>({int64_t(rect.left()) - point.x(), 0, int64_t(point.x()) - rect.right()});
    const int64_t dy =
        std::max<int64_t>({int64_t(rect.top()) - point.y(), 0, int64_t(point.y()) - rect.bottom()});
    return dx * dx + dy * dy;
}

int clampInto(int start, int length, int areaStart, int areaLength) {
    return std::clamp(start, areaStart, std::max(areaStart, areaStart + areaLength - length));
}

}  // namespace

QPoint placeOnScreen(const QRect& frame, const QList<ScreenArea>& screens) {
    const ScreenArea* nearest = nullptr;
    int64_t best = std::numeric_limits<int64_t>::max();
    for (const ScreenArea& screen : screens) {
        if (topEdgeOn(frame, screen.geometry)) return frame.topLeft();
        const int64_t distance = squaredDistance(frame.topLeft(), screen.geometry);
        if (distance < best) {
            best = distance;
            nearest = &screen;
        }
    }
    if (!nearest) return frame.topLeft();
    const QRect area = nearest->available.isValid() ? nearest->available : nearest->geometry;
    return {clampInto(frame.left(), frame.width(), area.left(), area.width()),
            clampInto(frame.top(), frame.height(), area.top(), area.height())};
}

void keepOnScreen(QWidget& window) {
    QList<ScreenArea> screens;
    for (const QScreen* screen : QGuiApplication::screens())
        screens.append({screen->geometry(), screen->availableGeometry()});
    const QRect frame = window.frameGeometry();
    const QPoint place = placeOnScreen(frame, screens);
    if (place != frame.topLeft()) window.move(place);
}

}  // namespace kavro
