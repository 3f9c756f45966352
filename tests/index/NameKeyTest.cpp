#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "index/NameKey.h"
#include "text/NameCodec.h"

namespace kavro {
namespace {

struct KeyCase {
    const char* label;
    std::string in;
    std::string out;
};

TEST(NameKey, LowerCasesLikeTheSearchEdit) {
    // clang-format off
    const KeyCase cases[] = {
        {"ascii", "Program Files_2024-X", "program files_2024-x"},
        {"ascii punctuation untouched", "@[`{\\:", "@[`{\\:"},
        {"latin-1 letters", "\xC3\x80\xC3\x89\xC3\x8E\xC3\x96", "\xC3\xA0\xC3\xA9\xC3\xAE\xC3\xB6"},
        {"german sharp s stays", "Stra\xC3\x9F" "e", "stra\xC3\x9F" "e"},
        {"capital sharp s", "\xE1\xBA\x9E", "\xC3\x9F"},
        {"turkish dotted capital I", "\xC4\xB0stanbul", "istanbul"},
        {"turkish dotless i stays", "\xC4\xB1", "\xC4\xB1"},
        {"greek sigma has no final form", "\xCE\xA3\xCE\x9F\xCE\xA3", "\xCF\x83\xCE\xBF\xCF\x83"},
        {"kelvin sign becomes ascii k", "\xE2\x84\xAA" "elvin", "kelvin"},
        {"angstrom sign", "\xE2\x84\xAB", "\xC3\xA5"},
        {"cyrillic", "\xD0\x9C\xD0\x9E\xD0\xA1", "\xD0\xBC\xD0\xBE\xD1\x81"},
        {"title-case digraph", "\xC7\x85", "\xC7\x86"},
        {"four-byte letter", "\xF0\x90\x90\x80", "\xF0\x90\x90\xA8"},
        {"stray bytes", "\xFF\xFE", "\xFF\xFE"},
        {"latin-1 byte before a letter", "\xC4" "B", "\xC4" "b"},
        {"truncated sequence at the end", "A\xC3", "a\xC3"},
        {"lone continuation byte", "\x80Z", "\x80z"},
        {"overlong two-byte form", "\xC1\x81", "\xC1\x81"},
        {"overlong three-byte form", "\xE0\x80\x81", "\xE0\x80\x81"},
        {"surrogate", "\xED\xA0\x80" "A", "\xED\xA0\x80" "a"},
        {"above U+10FFFF", "\xF4\x90\x80\x80", "\xF4\x90\x80\x80"},
        {"invalid second byte keeps the letter after it", "\xE2\x84" "K", "\xE2\x84" "k"},
        {"empty", "", ""},
    };
    // clang-format on
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(lowerName(c.in), c.out);
        // Lower-casing twice changes nothing more: typed text and stored names agree.
        EXPECT_EQ(lowerName(c.out), c.out);
    }
}

// upperForms lists exactly the characters whose lower case (as lowerName makes it) is the given
// one, over every code point.
TEST(NameKey, UpperFormsAreExactlyWhatLowersToACharacter) {
    constexpr char32_t kEnd = 0x110000;
    std::vector<uint8_t> sources(kEnd, 0);
    const auto isSurrogate = [](char32_t cp) { return cp >= 0xD800 && cp <= 0xDFFF; };
    std::string bytes;
    for (char32_t cp = 0; cp < kEnd; ++cp) {
        if (isSurrogate(cp)) continue;
        bytes.clear();
        appendUtf8(bytes, cp);
        const std::string key = lowerName(bytes);
        char32_t lower = 0;
        ASSERT_EQ(decodeUtf8(key, 0, lower), key.size()) << std::hex << uint32_t(cp);
        ASSERT_EQ(uint32_t(lowerCharacter(cp)), uint32_t(lower)) << std::hex << uint32_t(cp);
        ++sources[lower];
    }
    char32_t forms[8];
    for (char32_t cp = 0; cp < kEnd; ++cp) {
        if (isSurrogate(cp)) continue;
        const std::size_t count = upperForms(cp, forms, 8);
        ASSERT_EQ(count, sources[cp]) << std::hex << uint32_t(cp);
        for (std::size_t k = 0; k < count; ++k)
            ASSERT_EQ(uint32_t(lowerCharacter(forms[k])), uint32_t(cp))
                << std::hex << uint32_t(cp) << " " << uint32_t(forms[k]);
    }
    // Room for fewer than there are: the count stays whole.
    EXPECT_EQ(upperForms(U'\u00E5', forms, 1), 3u);  // å, Å, the Angstrom sign
    EXPECT_EQ(uint32_t(forms[0]), uint32_t(U'\u00E5'));
}

// The folder-name byte codec, both ways. Bytes that are not UTF-8 travel as U+DC80..U+DCFF and
// come back as the same bytes; a lone surrogate that no bytes decode to becomes U+FFFD, never an
// encoded surrogate (ED A0 80), which is not UTF-8 and would read back as three other escapes.
struct CodecCase {
    const char* label;
    std::u16string text;
    std::string bytes;
    bool roundTrips;  // bytesToText(bytes) == text
};

TEST(NameCodec, TextAndBytesBothWays) {
    // clang-format off
    const CodecCase cases[] = {
        {"ascii", u"Data", "Data", true},
        {"two, three and four bytes", u"\u00E9\u20AC\U0001F600", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", true},
        {"escaped byte", u"caf\xDCE9", "caf\xE9", true},
        {"first and last escape", u"\xDC80\xDCFF", "\x80\xFF", true},
        {"escapes that happen to spell UTF-8", u"\xDCC3\xDCA9", "\xC3\xA9", false},
        {"encoded surrogate bytes", u"\xDCED\xDCA0\xDC80", "\xED\xA0\x80", true},
        {"lone high surrogate", u"a\xD800" "b", "a\xEF\xBF\xBD" "b", false},
        {"high surrogate at the end", u"\xDBFF", "\xEF\xBF\xBD", false},
        {"low surrogate below the escapes", u"\xDC7F", "\xEF\xBF\xBD", false},
        {"low surrogate above the escapes", u"\xDD00", "\xEF\xBF\xBD", false},
        {"pair in the wrong order", u"\xDE00\xD83D", "\xEF\xBF\xBD\xEF\xBF\xBD", false},
        {"replacement character itself", u"\uFFFD", "\xEF\xBF\xBD", true},
    };
    // clang-format on
    for (const CodecCase& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(textToBytes(c.text), c.bytes);
        EXPECT_EQ(textToBytes(bytesToText(c.bytes)), c.bytes);
        if (c.roundTrips)
            EXPECT_EQ(bytesToText(c.bytes), c.text);
        else
            EXPECT_NE(bytesToText(c.bytes), c.text);
    }
    EXPECT_FALSE(hasLoneSurrogate(u"plain \U0001F600"));
    EXPECT_TRUE(hasLoneSurrogate(u"a\xDCE9"));
    EXPECT_TRUE(hasLoneSurrogate(u"\xD83D"));
    EXPECT_TRUE(hasLoneSurrogate(u"\xDE00\xD83D"));
}

}  // namespace
}  // namespace kavro
