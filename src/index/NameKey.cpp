/*
 * Lower-cases names character by character and answers the reverse question, which characters
 * lower to a given one. Both directions rest on kLowerCaseTable: the forward lookup searches it as
 * it stands, the reverse one searches a copy sorted by lower case, built on first use. Name
 * lowering decodes UTF-8, maps each character through the forward lookup and encodes the result
 * again.
 */
#include "NameKey.h"

#include <algorithm>
#include <vector>

#include "LowerCaseTable.h"
#include "text/NameCodec.h"

namespace kavro {

namespace {

char asciiLower(unsigned char c) {
    return static_cast<char>(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c);
}

// The lower-case table turned around: sorted by lower case.
const std::vector<LowerCasePair>& byLowerCase() {
    static const std::vector<LowerCasePair> pairs = [] {
        std::vector<LowerCasePair> v(kLowerCaseTable, kLowerCaseTable + kLowerCaseTableSize);
        // Stable, so characters that share a lower case keep their table order.
        std::stable_sort(v.begin(), v.end(), [](const LowerCasePair& a, const LowerCasePair& b) {
            return a.to < b.to;
        });
        return v;
    }();
    return pairs;
}

}  // namespace

char32_t lowerCharacter(char32_t cp) {
    if (cp < 0x80) return static_cast<unsigned char>(asciiLower(static_cast<unsigned char>(cp)));
    const LowerCasePair* end = kLowerCaseTable + kLowerCaseTableSize;
    // The binary search needs the table sorted by `from`; a character without an entry is its own
    // lower case.
    const LowerCasePair* it = std::lower_bound(
        kLowerCaseTable, end, cp, [](const LowerCasePair& p, uint32_t v) { return p.from < v; });
    return (it != end && it->from == cp) ? it->to : cp;
}

std::size_t upperForms(char32_t cp, char32_t* forms, std::size_t room) {
    std::size_t count = 0;
    const auto add = [&](char32_t form) {
        if (count < room) forms[count] = form;
        // Counts past room too, so a caller can tell that forms were left out.
        ++count;
    };
    // A capital is no form of itself: 'A' lowers to 'a', so it fails here.
    if (lowerCharacter(cp) == cp) add(cp);
    if (cp >= 'a' && cp <= 'z') add(cp - ('a' - 'A'));
    const std::vector<LowerCasePair>& pairs = byLowerCase();
    auto it = std::lower_bound(pairs.begin(), pairs.end(), cp,
                               [](const LowerCasePair& p, uint32_t v) { return p.to < v; });
    for (; it != pairs.end() && it->to == cp; ++it) add(it->from);
    return count;
}

void appendLowerName(std::string& out, std::string_view bytes) {
    std::size_t i = 0;
    while (i < bytes.size()) {
        const unsigned char c = static_cast<unsigned char>(bytes[i]);
        if (c < 0x80) {
            out.push_back(asciiLower(c));
            ++i;
            continue;
        }
        char32_t cp = 0;
        const std::size_t len = decodeUtf8(bytes, i, cp);
        // Only this one byte is copied, and decoding tries again at the next.
        if (len == 0) {
            out.push_back(static_cast<char>(c));
            ++i;
            continue;
        }
        const char32_t low = lowerCharacter(cp);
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
    // Just a first guess: a lower case can take more bytes than its capital.
    out.reserve(bytes.size());
    appendLowerName(out, bytes);
    return out;
}

}  // namespace kavro
