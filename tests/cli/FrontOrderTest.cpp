// The front's order of the hits (C locale, ASCII paths) against the result list's order.
#include <gtest/gtest.h>

#include <QLocale>
#include <QString>
#include <random>

#include "cli/FrontOrder.h"
#include "platform/PathOrder.h"

namespace kavro {
namespace {

TEST(FrontOrder, EqualsThePathOrderOfTheCLocale) {
    // Few characters, so that equal components, prefixes and case twins are common.
    const std::string alphabet = "aAbB019 -_.~[`\\/";
    std::mt19937 rng(5);
    const PathOrder order{QLocale::c()};
    const auto randomPath = [&] {
        std::string path = "C:\\";
        const int length = std::uniform_int_distribution<int>(0, 8)(rng);
        for (int i = 0; i < length; ++i) path += alphabet[rng() % alphabet.size()];
        return path;
    };
    for (int round = 0; round < 200000; ++round) {
        const std::string a = randomPath(), b = randomPath();
        const int expected = order.compare(QString::fromLatin1(a), QString::fromLatin1(b));
        ASSERT_EQ(cPathBefore(a, b), expected < 0) << a << " against " << b;
        ASSERT_EQ(cPathBefore(b, a), expected > 0) << b << " against " << a;
    }
}

}  // namespace
}  // namespace kavro
