#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kavro {

// The one codec of folder-name bytes, for every layer. Folder names are raw bytes; text is
// UTF-16. Well-formed UTF-8 decodes as usual, and each byte that is not part of a well-formed
// sequence becomes the lone surrogate U+DC80 + (byte - 0x80), so that
// textToBytes(bytesToText(b)) == b for every byte string b.
//
// Encoding: a surrogate pair becomes its code point's UTF-8, U+DC80..U+DCFF its byte, any other
// lone surrogate (no byte string decodes to one) U+FFFD, everything else its UTF-8. Nothing that
// is not well-formed UTF-8 is ever made from text, except the escaped bytes themselves.
//
// The appending forms write into any container with push_back (std::string, std::u16string,
// QByteArray, QString), so a caller builds its own string type without a copy.

inline constexpr char16_t kFirstEscape = 0xDC80;  // the escape of byte 0x80
inline constexpr char16_t kLastEscape = 0xDCFF;   // the escape of byte 0xFF
inline constexpr char32_t kReplacementCharacter = 0xFFFD;

// Length of the well-formed UTF-8 sequence at bytes[i] (1 to 4) with its code point, or 0 when
// none starts there: a continuation byte, an overlong form, an encoded surrogate, a value above
// U+10FFFF, a sequence cut short.
inline std::size_t decodeUtf8(std::string_view bytes, std::size_t i, char32_t& codePoint) {
    const auto at = [&](std::size_t k) { return static_cast<unsigned char>(bytes[i + k]); };
    const std::size_t left = bytes.size() - i;
    const unsigned char b0 = at(0);
    if (b0 < 0x80) {
        codePoint = b0;
        return 1;
    }
    unsigned char lo = 0x80, hi = 0xBF;  // allowed range of the second byte
    std::size_t length;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        length = 2;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        length = 3;
        if (b0 == 0xE0) lo = 0xA0;
        if (b0 == 0xED) hi = 0x9F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        length = 4;
        if (b0 == 0xF0) lo = 0x90;
        if (b0 == 0xF4) hi = 0x8F;
    } else {
        return 0;
    }
    if (left < length || at(1) < lo || at(1) > hi) return 0;
    for (std::size_t k = 2; k < length; ++k)
        if ((at(k) & 0xC0) != 0x80) return 0;
    char32_t cp = b0 & (0xFF >> (length + 1));
    for (std::size_t k = 1; k < length; ++k) cp = (cp << 6) | (at(k) & 0x3F);
    codePoint = cp;
    return length;
}

// Appends the UTF-8 form of a code point below 0x110000.
template <class Bytes>
void appendUtf8(Bytes& out, char32_t cp) {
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

// Appends the text of folder-name bytes (UTF-16 code units).
template <class Text>
void appendText(Text& out, std::string_view bytes) {
    for (std::size_t i = 0; i < bytes.size();) {
        char32_t cp = 0;
        const std::size_t length = decodeUtf8(bytes, i, cp);
        if (length == 0) {
            // This one byte is escaped; the next one is looked at afresh.
            out.push_back(static_cast<char16_t>(0xDC00 + static_cast<unsigned char>(bytes[i])));
            ++i;
            continue;
        }
        if (cp < 0x10000) {
            out.push_back(static_cast<char16_t>(cp));
        } else {
            out.push_back(static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
        }
        i += length;
    }
}

inline bool isHighSurrogate(char16_t u) { return u >= 0xD800 && u <= 0xDBFF; }
inline bool isLowSurrogate(char16_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

// Appends the folder-name bytes of a text.
template <class Bytes>
void appendBytes(Bytes& out, std::u16string_view text) {
    const std::size_t n = text.size();
    for (std::size_t i = 0; i < n; ++i) {
        const char16_t u = text[i];
        if (isHighSurrogate(u) && i + 1 < n && isLowSurrogate(text[i + 1])) {
            appendUtf8(out, 0x10000 + ((char32_t(u) - 0xD800) << 10) + (text[i + 1] - 0xDC00));
            ++i;
        } else if (u >= kFirstEscape && u <= kLastEscape) {
            out.push_back(static_cast<char>(u - 0xDC00));
        } else if (isHighSurrogate(u) || isLowSurrogate(u)) {
            appendUtf8(out, kReplacementCharacter);
        } else {
            appendUtf8(out, u);
        }
    }
}

std::u16string bytesToText(std::string_view bytes);
std::string textToBytes(std::u16string_view text);

// True when the text holds a UTF-16 surrogate that is not part of a pair (an escaped byte or a
// stray one).
bool hasLoneSurrogate(std::u16string_view text);

}  // namespace kavro
