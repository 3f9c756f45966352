#include "search/PathWalk.h"

#include <cstddef>

namespace kavro {

namespace {

// Paths come in drive form (C:\Data) and, from stored lists, as native paths (/srv/data).
bool isSeparator(char16_t c) { return c == u'\\' || c == u'/'; }

std::size_t componentEnd(std::u16string_view path, std::size_t from) {
    while (from < path.size() && !isSeparator(path[from])) ++from;
    return from;
}

int sign(int value) { return (value > 0) - (value < 0); }

}  // namespace

int comparePaths(std::u16string_view a, std::u16string_view b, const NameCollation& collation) {
    std::size_t i = 0;
    std::size_t j = 0;
    for (;;) {
        const std::size_t endA = componentEnd(a, i);
        const std::size_t endB = componentEnd(b, j);
        if (const int c = collation.compareNames(a.substr(i, endA - i), b.substr(j, endB - j)))
            return sign(c);
        const bool lastA = endA == a.size();
        const bool lastB = endB == b.size();
        if (lastA || lastB) {
            if (lastA != lastB) return lastA ? -1 : 1;  // a folder before its sub-folders
            break;
        }
        i = endA + 1;
        j = endB + 1;
    }
    return sign(a.compare(b));
}

}  // namespace kavro
