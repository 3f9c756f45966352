#include "NameKey.h"

#include <algorithm>

#include "LowerCaseTable.h"

namespace kavro {

namespace {

uint32_t lowerCodePoint(uint32_t cp) {
    const LowerCasePair* end = kLowerCaseTable + kLowerCaseTableSize;
    const LowerCasePair* it = std::lower_bound(
        kLowerCaseTable, end, cp, [](const LowerCasePair& p, uint32_t v) { return p.from < v; });
    return (it != end && it->from == cp) ? it->to : cp;
}

void appendUtf8(std::string& out, uint32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

bool isContinuation(unsigned char c, unsigned char lo = 0x80, unsigned char hi = 0xBF) {
    return c >= lo && c <= hi;
}

// Length of the well-formed UTF-8 sequence at s[i] and its code point; 0 when the byte does not
// start one (overlong forms, surrogates and values above U+10FFFF are not well-formed).
std::size_t decodeSequence(std::string_view s, std::size_t i, uint32_t& cp) {
    const auto at = [&](std::size_t k) { return static_cast<unsigned char>(s[i + k]); };
    const std::size_t left = s.size() - i;
    const unsigned char b0 = at(0);
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        if (left < 2 || !isContinuation(at(1))) return 0;
        cp = ((b0 & 0x1Fu) << 6) | (at(1) & 0x3Fu);
        return 2;
    }
    if (b0 >= 0xE0 && b0 <= 0xEF) {
        const unsigned char lo = b0 == 0xE0 ? 0xA0 : 0x80;
        const unsigned char hi = b0 == 0xED ? 0x9F : 0xBF;
        if (left < 3 || !isContinuation(at(1), lo, hi) || !isContinuation(at(2))) return 0;
        cp = ((b0 & 0x0Fu) << 12) | ((at(1) & 0x3Fu) << 6) | (at(2) & 0x3Fu);
        return 3;
    }
    if (b0 >= 0xF0 && b0 <= 0xF4) {
        const unsigned char lo = b0 == 0xF0 ? 0x90 : 0x80;
        const unsigned char hi = b0 == 0xF4 ? 0x8F : 0xBF;
        if (left < 4 || !isContinuation(at(1), lo, hi) || !isContinuation(at(2)) ||
            !isContinuation(at(3)))
            return 0;
        cp = ((b0 & 0x07u) << 18) | ((at(1) & 0x3Fu) << 12) | ((at(2) & 0x3Fu) << 6) |
             (at(3) & 0x3Fu);
        return 4;
    }
    return 0;
}

}  // namespace

void appendLowerName(std::string& out, std::string_view bytes) {
    std::size_t i = 0;
    while (i < bytes.size()) {
        const unsigned char c = static_cast<unsigned char>(bytes[i]);
        if (c < 0x80) {
            out.push_back(static_cast<char>(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c));
            ++i;
            continue;
        }
        uint32_t cp = 0;
        const std::size_t len = decodeSequence(bytes, i, cp);
        if (len == 0) {
            out.push_back(static_cast<char>(c));
            ++i;
            continue;
        }
        const uint32_t low = lowerCodePoint(cp);
        if (low == cp)
            out.append(bytes.substr(i, len));
        else
            appendUtf8(out, low);
        i += len;
    }
}

std::size_t utf8SequenceLength(std::string_view bytes, std::size_t i) {
    if (static_cast<unsigned char>(bytes[i]) < 0x80) return 1;
    uint32_t cp = 0;
    return decodeSequence(bytes, i, cp);
}

std::string lowerName(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    appendLowerName(out, bytes);
    return out;
}

}  // namespace kavro
