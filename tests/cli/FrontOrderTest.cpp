// The front's order of the hits in the C locale against the result list's order: where it decides
// it agrees, and it leaves open only what turns on letters outside ASCII.
#include <gtest/gtest.h>

#include <QLocale>
#include <QString>
#include <random>

#include "cli/FrontOrder.h"
#include "platform/PathCodec.h"
#include "platform/PathOrder.h"

namespace kavro {
namespace {

TEST(FrontOrder, AgreesWithThePathOrderOfTheCLocale) {
    // Few pieces, so that equal components, prefixes and case twins are common; outside ASCII:
    // e acute in both cases, the Kelvin sign and the long s (which fold to ASCII letters), a sharp
    // s, a letter outside the BMP and a byte that is not UTF-8.
    const std::string pieces[] = {"a",
                                  "A",
                                  "b",
                                  "0",
                                  "9",
                                  " ",
                                  "-",
                                  "_",
                                  ".",
                                  "~",
                                  "[",
                                  "`",
                                  "\\",
                                  "/",
                                  "\xc3\xa9",
                                  "\xc3\x89",
                                  "\xe2\x84\xaa",
                                  "\xc5\xbf",
                                  "\xc3\x9f",
                                  "\xf0\x9f\x98\x80",
                                  "\xff",
                                  "k",
                                  "s"};
    std::mt19937 rng(5);
    const PathOrder order{QLocale::c()};
    const auto randomPath = [&] {
        std::string path = "C:\\";
        const int length = std::uniform_int_distribution<int>(0, 7)(rng);
        for (int i = 0; i < length; ++i) path += pieces[rng() % std::size(pieces)];
        return path;
    };
    const auto nonAscii = [](const std::string& s) {
        for (const char c : s)
            if (c & 0x80) return true;
        return false;
    };
    int decidedOutsideAscii = 0, undecided = 0;
    for (int round = 0; round < 100000; ++round) {
        const std::string a = randomPath(), b = randomPath();
        const int expected = order.compare(fromNativeBytes(a), fromNativeBytes(b));
        try {
            const bool before = cPathBefore(a, b), after = cPathBefore(b, a);
            ASSERT_EQ(before, expected < 0) << a << " against " << b;
            ASSERT_EQ(after, expected > 0) << b << " against " << a;
            if (nonAscii(a) || nonAscii(b)) ++decidedOutsideAscii;
        } catch (const UndecidedOrder&) {
            ASSERT_TRUE(nonAscii(a) || nonAscii(b)) << a << " " << b;
            ++undecided;
        }
    }
    EXPECT_GT(decidedOutsideAscii, 10000);  // most orders of names outside ASCII are decided
    EXPECT_GT(undecided, 0);
}

}  // namespace
}  // namespace kavro
