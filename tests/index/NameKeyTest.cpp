#include <gtest/gtest.h>

#include <string>

#include "index/NameKey.h"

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

}  // namespace
}  // namespace kavro
