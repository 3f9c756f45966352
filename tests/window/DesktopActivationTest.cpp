// The time a launcher's startup id carries, which lets the window take the focus on X11.
#include <gtest/gtest.h>

#include "window/DesktopActivation.h"

namespace kavro {
namespace {

TEST(DesktopActivationTest, StartupIdTime) {
    const struct {
        const char* id;
        quint32 time;
    } cases[] = {
        {"gnome-shell/Kavro/2781-5-host_TIME1234567", 1234567},
        {"xfce4-panel-1-host-kavro-0_TIME4294967295", 4294967295u},  // the largest X time
        {"a_TIME5_TIME42", 42},                                      // the last one counts
        {"c9677d8f-298e-4d19-ae5a-2a3addd2becf", 0},                 // an xdg-activation token
        {"host_TIME", 0},
        {"host_TIME12x", 0},
        {"host_TIME4294967296", 0},  // beyond 32 bits: no time
        {"", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(DesktopActivation::startupIdTime(c.id), c.time) << c.id;
}

}  // namespace
}  // namespace kavro
