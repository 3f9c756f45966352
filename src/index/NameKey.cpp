#include "NameKey.h"

#include <algorithm>

#include "LowerCaseTable.h"
#include "NameCodec.h"

namespace kavro {

namespace {

uint32_t lowerCodePoint(uint32_t cp) {
    const LowerCasePair* end = kLowerCaseTable + kLowerCaseTableSize;
    const LowerCasePair* it = std::lower_bound(
        kLowerCaseTable, end, cp, [](const LowerCasePair& p, uint32_t v) { return p.from < v; });
    return (it != end && it->from == cp) ? it->to : cp;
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
        char32_t cp = 0;
        const std::size_t len = decodeUtf8(bytes, i, cp);
        if (len == 0) {
            out.push_back(static_cast<char>(c));
            ++i;
            continue;
        }
        const char32_t low = lowerCodePoint(cp);
        if (low == cp)
            out.append(bytes.substr(i, len));
        else
            appendUtf8(out, low);
        i += len;
    }
}

std::size_t utf8SequenceLength(std::string_view bytes, std::size_t i) {
    char32_t cp = 0;
    return decodeUtf8(bytes, i, cp);
}

std::string lowerName(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    appendLowerName(out, bytes);
    return out;
}

}  // namespace kavro
