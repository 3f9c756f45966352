/*
 * Checks the two-way mapping between the bytes of a Linux name and a QString. Well-formed UTF-8
 * decodes as usual, and each other byte B becomes the lone low surrogate U+DC00 + B, so that
 * toNativeBytes can give the byte back. Tables of cases fix the edges in both directions, one test
 * covers lowering, and random byte strings then check that decoding and encoding return the input.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>

#include "QtPrinters.h"
#include "platform/PathCodec.h"

namespace kavro {
namespace {

std::u16string units(const QString& s) { return s.toStdU16String(); }

struct DecodeCase {
    const char* name;
    std::string bytes;
    std::u16string expected;
};

TEST(PathCodec, DecodesWellFormedUtf8AndEscapesEveryOtherByte) {
    // For caf\xE9 the last byte becomes 0xDC00 + 0xE9 = 0xDCE9. Each byte of a malformed sequence
    // is escaped on its own. ED B2 80 would be the UTF-8 form of U+DC80; decoded as such it would
    // give the same text as the single byte 80, and the way back would be lost.
    const DecodeCase cases[] = {
        {"ascii", "Data", u"Data"},
        {"empty", "", u""},
        {"nul byte stays", std::string("a\0b", 3), std::u16string(u"a\0b", 3)},
        {"two-byte", "\xC3\xA9", u"\u00E9"},
        {"three-byte", "\xE2\x82\xAC", u"\u20AC"},
        {"four-byte becomes a surrogate pair", "\xF0\x9F\x98\x80", u"\U0001F600"},
        {"highest code point", "\xF4\x8F\xBF\xBF", u"\U0010FFFF"},
        {"lone continuation", "a\x80z", u"a\xDC80z"},
        {"latin-1 byte", "caf\xE9", u"caf\xDCE9"},
        {"overlong slash", "\xC0\xAF", u"\xDCC0\xDCAF"},
        {"overlong three-byte", "\xE0\x80\xAF", u"\xDCE0\xDC80\xDCAF"},
        {"overlong four-byte", "\xF0\x8F\xBF\xBF", u"\xDCF0\xDC8F\xDCBF\xDCBF"},
        {"encoded surrogate", "\xED\xA0\x80", u"\xDCED\xDCA0\xDC80"},
        {"encoded escape itself", "\xED\xB2\x80", u"\xDCED\xDCB2\xDC80"},
        {"above U+10FFFF", "\xF4\x90\x80\x80", u"\xDCF4\xDC90\xDC80\xDC80"},
        {"F5 lead", "\xF5\x80", u"\xDCF5\xDC80"},
        {"truncated at end", "x\xE2\x82", u"x\xDCE2\xDC82"},
        {"truncated before ascii", "\xE2\x82z", u"\xDCE2\xDC82z"},
        {"truncated then valid", "\xC3\xC3\xA9", u"\xDCC3\u00E9"},
        {"FF and FE", "\xFF\xFE", u"\xDCFF\xDCFE"},
    };
    for (const DecodeCase& c : cases) {
        SCOPED_TRACE(c.name);
        const QString decoded = fromNativeBytes(c.bytes);
        EXPECT_EQ(units(decoded), c.expected);
        EXPECT_EQ(toNativeBytes(decoded).toStdString(), c.bytes);
    }
}

TEST(PathCodec, EncodesTextThatNoBytesDecodeTo) {
    // Escapes typed or built by hand still give their byte; other lone surrogates cannot be
    // written as UTF-8 and become U+FFFD (never the encoded surrogate ED A0 80).
    struct Case {
        const char* name;
        std::u16string text;
        QByteArray bytes;
    };
    // U+DC7F lies one below the escapes for 80 to FF, so it gives the three bytes of U+FFFD. In
    // the reversed pair each half stands alone, hence two of them.
    const Case cases[] = {
        {"last escape", u"\xDCFF", "\xFF"},
        {"lone high surrogate",
         u"\xD800"
         u"a",
         "\xEF\xBF\xBD"
         "a"},
        {"low surrogate below the escapes", u"\xDC7F", "\xEF\xBF\xBD"},
        {"pair in the wrong order", u"\xDE00\xD83D", "\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"pair", u"\u00E9\U0001F600", "\xC3\xA9\xF0\x9F\x98\x80"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(toNativeBytes(QString::fromStdU16String(c.text)), c.bytes);
    }
}

// U+00C9 becomes U+00E9, while the escape of byte C9, the same letter in Latin-1, keeps its value.
TEST(PathCodec, LowersTextWithTheIndexMappingAndKeepsEscapedBytes) {
    // The escape of a byte that is not UTF-8 survives lowering: the byte is not a letter.
    EXPECT_EQ(units(loweredText(QString::fromStdU16String(u"\u00C9COLE \xDCC9 Ab"))),
              u"\u00E9cole \xDCC9 ab");
    EXPECT_EQ(units(loweredText(QString())), u"");
}

TEST(PathCodec, RoundTripsRandomByteStrings) {
    // The fixed seed gives the same strings on each run of a build, so the round number in a
    // failure is enough to find the input again.
    std::mt19937 rng(20261220);
    // Lead bytes and continuation bytes are drawn often, so that the mix of valid, cut and
    // malformed sequences is dense.
    const unsigned char interesting[] = {0x00, 0x2F, 0x41, 0x7F, 0x80, 0x8F, 0x90, 0x9F,
                                         0xA0, 0xBF, 0xC0, 0xC1, 0xC2, 0xDF, 0xE0, 0xE1,
                                         0xED, 0xEF, 0xF0, 0xF4, 0xF5, 0xFF};
    std::uniform_int_distribution<int> length(0, 24);
    std::uniform_int_distribution<int> any(0, 255);
    std::uniform_int_distribution<int> pick(0, sizeof(interesting) - 1);
    std::bernoulli_distribution useInteresting(0.7);
    for (int round = 0; round < 20000; ++round) {
        std::string bytes;
        const int n = length(rng);
        for (int i = 0; i < n; ++i) {
            bytes.push_back(
                static_cast<char>(useInteresting(rng) ? interesting[pick(rng)] : any(rng)));
        }
        const QString text = fromNativeBytes(bytes);
        const QByteArray back = toNativeBytes(text);
        ASSERT_EQ(back.toStdString(), bytes) << "round " << round;
        // Without escapes the text is exactly what a UTF-8 decoder makes of the bytes.
        const bool escaped = std::any_of(text.cbegin(), text.cend(), [](QChar c) {
            // A four-byte character can also have its low surrogate in this range, for example
            // U+10080 as D800 DC80. Such a string skips the comparison below; the round trip above
            // has covered it.
            return c.unicode() >= 0xDC80 && c.unicode() <= 0xDCFF;
        });
        if (!escaped) {
            // QString::fromUtf8 puts U+FFFD for malformed bytes, so only text without escapes can
            // be compared with it.
            EXPECT_EQ(text, QString::fromUtf8(bytes.data(), qsizetype(bytes.size())));
        }
    }
}

}  // namespace
}  // namespace kavro
