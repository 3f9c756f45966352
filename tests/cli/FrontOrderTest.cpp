// The front's order of the hits in the C locale against the result list's order: where it decides
// it agrees, and it leaves open only what turns on letters outside ASCII.
#include <gtest/gtest.h>

#include <QLocale>
#include <QString>
#include <algorithm>
#include <cstdlib>
#include <optional>
#include <random>
#include <vector>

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

// For each listed language (alone and with its usual territories) the front's order of printable
// ASCII is the collation's: every component of one or two characters and every three letters,
// sorted, and random paths of all printable characters. Anything else it leaves open.
TEST(FrontOrder, AgreesWithThePathOrderOfEveryListedLanguage) {
    std::vector<std::string> components;
    for (char c = 0x20; c < 0x7F; ++c) {
        if (c == '/' || c == '\\') continue;
        components.emplace_back(1, c);
        for (char d = 0x20; d < 0x7F; ++d)
            if (d != '/' && d != '\\') components.push_back({c, d});
    }
    for (char a = 'a'; a <= 'z'; ++a)
        for (char b = 'a'; b <= 'z'; ++b)
            for (const char c : {'a', 'c', 'h', 'i', 'j', 's', 'y', 'z', 'A', 'H'})
                components.push_back({a, b, c});
    std::mt19937 rng(11);
    std::vector<std::pair<std::string, std::string>> pairs;
    const auto randomPath = [&] {
        std::string path = "C:\\";
        const int length = std::uniform_int_distribution<int>(0, 8)(rng);
        for (int i = 0; i < length; ++i) {
            const char c = char(0x20 + rng() % 95);
            path.push_back(c == '/' ? '\\' : c);
        }
        return path;
    };
    for (int round = 0; round < 20000; ++round) pairs.emplace_back(randomPath(), randomPath());

    std::vector<QString> locales;
    for (const char* language : kRootOrderLanguages)
        locales.push_back(QString::fromLatin1(language));
    for (const char* name : {"en_US", "en_GB", "de_DE", "de_AT", "de_CH", "fr_FR", "fr_CA", "es_ES",
                             "es_MX", "pt_BR", "pt_PT", "zh_CN", "zh_TW", "sv_FI", "ca_ES"})
        locales.push_back(QString::fromLatin1(name));
    for (const QString& name : locales) {
        SCOPED_TRACE(name.toStdString());
        const PathOrder order{QLocale(name)};
        std::vector<std::string> mine = components, theirs = components;
        std::sort(mine.begin(), mine.end(), rootPathBefore);
        std::sort(theirs.begin(), theirs.end(), [&](const std::string& a, const std::string& b) {
            return order.compare(QString::fromLatin1(a), QString::fromLatin1(b)) < 0;
        });
        ASSERT_EQ(mine, theirs);
        for (const auto& [a, b] : pairs) {
            const int expected = order.compare(QString::fromLatin1(a), QString::fromLatin1(b));
            ASSERT_EQ(rootPathBefore(a, b), expected < 0) << a << " against " << b;
        }
    }
    // Control characters (which that order passes over) and bytes outside ASCII are left open.
    for (const std::string other : {"a\tb", "a\x01", "\x7f", "caf\xc3\xa9", "\xff"})
        EXPECT_THROW(rootPathBefore("C:\\x", "C:\\" + other), UndecidedOrder) << other;
}

TEST(FrontOrder, TheCollationInForceComesFromTheFirstVariableSet) {
    struct Case {
        const char* all;
        const char* collate;
        const char* lang;
        HitCollation want;
    };
    const Case cases[] = {
        {nullptr, nullptr, nullptr, HitCollation::C},
        {nullptr, nullptr, "C.UTF-8", HitCollation::C},
        {nullptr, nullptr, "POSIX", HitCollation::C},
        {nullptr, nullptr, "de_DE.UTF-8", HitCollation::Root},
        {nullptr, nullptr, "en", HitCollation::Root},
        {nullptr, nullptr, "pt_BR.utf8", HitCollation::Root},
        {nullptr, nullptr, "da_DK.UTF-8", HitCollation::Other},
        {nullptr, nullptr, "tr_TR.UTF-8", HitCollation::Other},
        {nullptr, nullptr, "de_DE.UTF-8@euro", HitCollation::Other},
        {nullptr, nullptr, "sr_RS@latin", HitCollation::Other},
        {nullptr, nullptr, "english", HitCollation::Other},
        {nullptr, "cs_CZ.UTF-8", "en_US.UTF-8", HitCollation::Other},
        {nullptr, "C", "de_DE.UTF-8", HitCollation::C},
        {"", "en_US.UTF-8", "C", HitCollation::Root},
        {"C.UTF-8", "en_US.UTF-8", "en_US.UTF-8", HitCollation::C},
        {"lt_LT.UTF-8", "C", "C", HitCollation::Other},
    };
    const char* names[] = {"LC_ALL", "LC_COLLATE", "LANG"};
    std::vector<std::optional<std::string>> saved;
    for (const char* name : names) {
        const char* value = std::getenv(name);
        saved.push_back(value ? std::optional<std::string>(value) : std::nullopt);
    }
    for (const Case& c : cases) {
        const char* values[] = {c.all, c.collate, c.lang};
        for (int k = 0; k < 3; ++k)
            values[k] ? ::setenv(names[k], values[k], 1) : ::unsetenv(names[k]);
        EXPECT_EQ(hitCollation(), c.want)
            << (c.all ? c.all : "-") << " " << (c.collate ? c.collate : "-") << " "
            << (c.lang ? c.lang : "-");
    }
    for (int k = 0; k < 3; ++k)
        saved[k] ? ::setenv(names[k], saved[k]->c_str(), 1) : ::unsetenv(names[k]);
}

}  // namespace
}  // namespace kavro
