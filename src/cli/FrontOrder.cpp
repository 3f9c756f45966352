#include "FrontOrder.h"

#include <cstddef>
#include <cstdlib>

#include "index/NameCodec.h"

namespace kavro {

bool cCollation() {
    const char* names[] = {"LC_ALL", "LC_COLLATE", "LANG"};
    for (const char* name : names) {
        const char* value = std::getenv(name);
        if (!value || !*value) continue;
        const std::string locale = value;
        return locale == "C" || locale == "POSIX" || locale.rfind("C.", 0) == 0;
    }
    return true;  // none of them set: the C locale
}

namespace {

bool isSeparator(char16_t c) { return c == u'\\' || c == u'/'; }

// Code unit by code unit, ASCII letters folded; equal units fold alike, so only two different
// units of which one is not ASCII leave the order open.
int foldedCompare(const std::u16string& a, std::size_t i, std::size_t endA, const std::u16string& b,
                  std::size_t j, std::size_t endB) {
    for (; i < endA && j < endB; ++i, ++j) {
        if (a[i] == b[j]) continue;
        if (a[i] >= 0x80 || b[j] >= 0x80) throw UndecidedOrder();
        const int ca = (a[i] >= u'A' && a[i] <= u'Z') ? a[i] | 0x20 : a[i];
        const int cb = (b[j] >= u'A' && b[j] <= u'Z') ? b[j] | 0x20 : b[j];
        if (ca != cb) return ca < cb ? -1 : 1;
    }
    if (i < endA) return 1;
    if (j < endB) return -1;
    return 0;
}

}  // namespace

bool cPathBefore(const std::string& bytesA, const std::string& bytesB) {
    const std::u16string a = bytesToText(bytesA), b = bytesToText(bytesB);
    std::size_t i = 0, j = 0;
    for (;;) {
        std::size_t endA = i, endB = j;
        while (endA < a.size() && !isSeparator(a[endA])) ++endA;
        while (endB < b.size() && !isSeparator(b[endB])) ++endB;
        if (const int c = foldedCompare(a, i, endA, b, j, endB)) return c < 0;
        const bool lastA = endA == a.size(), lastB = endB == b.size();
        if (lastA || lastB) {
            if (lastA != lastB) return lastA;
            break;
        }
        i = endA + 1;
        j = endB + 1;
    }
    return a < b;
}

}  // namespace kavro
