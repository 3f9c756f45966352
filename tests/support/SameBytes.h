#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>

namespace kavro::test {

// Byte strings compared the way EXPECT_EQ would, but a failure names the sizes, the first offset
// where they differ and a few bytes there in hex, instead of printing whole files.
inline ::testing::AssertionResult sameBytes(std::string_view actual, std::string_view expected) {
    if (actual == expected) return ::testing::AssertionSuccess();
    const std::size_t common = std::min(actual.size(), expected.size());
    std::size_t at = 0;
    while (at < common && actual[at] == expected[at]) ++at;
    const auto hexAt = [at](std::string_view bytes) {
        std::string out;
        for (std::size_t i = at; i < bytes.size() && i < at + 8; ++i) {
            char byte[4];
            std::snprintf(byte, sizeof byte, "%02X ", static_cast<unsigned char>(bytes[i]));
            out += byte;
        }
        return out.empty() ? std::string("(end)") : out;
    };
    return ::testing::AssertionFailure() << actual.size() << " bytes against " << expected.size()
                                         << " expected; first difference at " << at << ": "
                                         << hexAt(actual) << "against " << hexAt(expected);
}

}  // namespace kavro::test
