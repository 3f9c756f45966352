// Where a window with a stored place opens, on one screen or two side by side.
#include <gtest/gtest.h>

#include "components/ScreenPlace.h"

namespace kavro {
namespace {

TEST(ScreenPlace, PlaceOnAScreenIsKeptAnyOtherMovesToTheNearest) {
    // A 1280x1024 screen with a panel along its top, and a 1920x1080 one to its right.
    const ScreenArea left{QRect(0, 0, 1280, 1024), QRect(0, 30, 1280, 994)};
    const ScreenArea right{QRect(1280, 0, 1920, 1080), QRect(1280, 0, 1920, 1080)};
    const QSize size(537, 116);
    struct Case {
        const char* name;
        QList<ScreenArea> screens;
        QPoint stored;
        QPoint opens;
    };
    const Case cases[] = {
        {"inside the screen", {left}, {295, 244}, {295, 244}},
        {"under the panel, still on the screen", {left}, {100, 5}, {100, 5}},
        {"partly off the left edge", {left}, {-400, 244}, {-400, 244}},
        {"partly off the bottom", {left}, {295, 1000}, {295, 1000}},
        {"title just reachable at the right edge", {left}, {1240, 244}, {1240, 244}},
        {"title out of reach at the right edge", {left}, {1241, 244}, {743, 244}},
        {"far right and below", {left}, {5000, 3000}, {743, 908}},
        {"far left and above", {left}, {-5000, -3000}, {0, 30}},
        {"above the screen, title out of sight", {left}, {295, -10}, {295, 30}},
        {"on the second screen", {left, right}, {2000, 500}, {2000, 500}},
        {"across both screens", {left, right}, {1000, 500}, {1000, 500}},
        {"off the second screen's far edge", {left, right}, {4000, 500}, {2663, 500}},
        {"below the first screen, beside the second", {left, right}, {200, 1050}, {200, 908}},
        {"no screen known", {}, {5000, 3000}, {5000, 3000}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(placeOnScreen(QRect(c.stored, size), c.screens), c.opens);
    }
}

}  // namespace
}  // namespace kavro
