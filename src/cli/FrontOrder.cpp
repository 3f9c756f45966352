/*
 * Works out the collation from the environment and decides which of two paths comes first, in the
 * C locale's order or the common Unicode one. The byte-string functions decode with bytesToText
 * and pass on to the text ones. Both orders share pathBefore, which walks the components and takes
 * the component comparison as a function pointer. An order that cannot be settled here leaves as
 * an UndecidedOrder exception, so a sort using these predicates must expect it.
 */
#include "FrontOrder.h"

#include <cstddef>
#include <cstdlib>

#include "text/NameCodec.h"

namespace kavro {

HitCollation hitCollation() {
    const char* names[] = {"LC_ALL", "LC_COLLATE", "LANG"};
    for (const char* name : names) {
        const char* value = std::getenv(name);
        // An empty variable counts as unset: LC_ALL="" falls through to LC_COLLATE.
        if (!value || !*value) continue;
        const std::string_view locale = value;
        if (locale == "C" || locale == "POSIX" || locale.rfind("C.", 0) == 0)
            return HitCollation::C;
        // language[_TERRITORY][.codeset]; a @modifier may choose another collation.
        if (locale.find('@') != std::string_view::npos) return HitCollation::Other;
        // "de_DE.UTF-8" becomes "de"; with neither mark, npos keeps the whole value.
        const std::string_view language = locale.substr(0, locale.find_first_of("_."));
        for (const char* listed : kRootOrderLanguages)
            if (language == listed) return HitCollation::Root;
        return HitCollation::Other;
    }
    return HitCollation::C;
}

namespace {

bool isSeparator(char16_t c) { return c == u'\\' || c == u'/'; }

// Code unit by code unit, ASCII letters folded; equal units fold alike, so only two different
// units of which one is not ASCII leave the order open.
int foldedCompare(const std::u16string& a, std::size_t i, std::size_t endA, const std::u16string& b,
                  std::size_t j, std::size_t endB) {
    for (; i < endA && j < endB; ++i, ++j) {
        if (a[i] == b[j]) continue;
        // Reached only while all earlier units fold alike, so a difference further left decides
        // without throwing.
        if (a[i] >= 0x80 || b[j] >= 0x80) throw UndecidedOrder();
        // Folding goes to lower case, which puts '_' (0x5F) before 'A' (folded to 0x61).
        const int ca = (a[i] >= u'A' && a[i] <= u'Z') ? a[i] | 0x20 : a[i];
        const int cb = (b[j] >= u'A' && b[j] <= u'Z') ? b[j] | 0x20 : b[j];
        if (ca != cb) return ca < cb ? -1 : 1;
    }
    if (i < endA) return 1;
    if (j < endB) return -1;
    return 0;
}

// A component's place in the common Unicode order of printable ASCII, letters folded; 0 for a
// byte outside it.
constexpr std::string_view kRootOrder =
    " _-,;:!?.'\"()[]{}@*/\\&#%`^+<=>|~$0123456789abcdefghijklmnopqrstuvwxyz";

struct RootWeights {
    unsigned char weight[128] = {};
    RootWeights() {
        for (std::size_t k = 0; k < kRootOrder.size(); ++k) {
            const auto c = static_cast<unsigned char>(kRootOrder[k]);
            // Counting from 1 keeps 0 free for bytes outside the list; the space gets 1.
            weight[c] = static_cast<unsigned char>(k + 1);
            if (c >= 'a' && c <= 'z') weight[c - 0x20] = weight[c];
        }
    }
};

int rootCompare(const std::u16string& a, std::size_t i, std::size_t endA, const std::u16string& b,
                std::size_t j, std::size_t endB) {
    static const RootWeights root;
    for (; i < endA && j < endB; ++i, ++j) {
        // The table has 128 entries, so every unit must be below 0x80; rootTextPathBefore checks
        // that first.
        const int wa = root.weight[a[i]], wb = root.weight[b[j]];
        if (wa != wb) return wa < wb ? -1 : 1;
    }
    if (i < endA) return 1;
    if (j < endB) return -1;
    return 0;
}

bool printableAscii(const std::u16string& text) {
    for (const char16_t c : text)
        if (c < 0x20 || c >= 0x7F) return false;
    return true;
}

using ComponentCompare = int (*)(const std::u16string&, std::size_t, std::size_t,
                                 const std::u16string&, std::size_t, std::size_t);

bool pathBefore(const std::u16string& a, const std::u16string& b, ComponentCompare compare) {
    std::size_t i = 0, j = 0;
    for (;;) {
        std::size_t endA = i, endB = j;
        while (endA < a.size() && !isSeparator(a[endA])) ++endA;
        while (endB < b.size() && !isSeparator(b[endB])) ++endB;
        // Comparing by component puts "a\z" before "a b", though a space is a smaller unit than a
        // backslash.
        if (const int c = compare(a, i, endA, b, j, endB)) return c < 0;
        const bool lastA = endA == a.size(), lastB = endB == b.size();
        if (lastA || lastB) {
            // All components so far are equal, so the path that ends here is the parent: "a" comes
            // before "a\b".
            if (lastA != lastB) return lastA;
            break;
        }
        i = endA + 1;
        j = endB + 1;
    }
    // Settles paths differing only in case or separator; identical paths give false, as a sort's
    // strict ordering requires.
    return a < b;
}

}  // namespace

bool rootTextPathBefore(const std::u16string& a, const std::u16string& b) {
    // Both paths are checked whole, so a late non-ASCII letter throws even where the first
    // component would decide.
    if (!printableAscii(a) || !printableAscii(b)) throw UndecidedOrder();
    return pathBefore(a, b, rootCompare);
}

bool cTextPathBefore(const std::u16string& a, const std::u16string& b) {
    return pathBefore(a, b, foldedCompare);
}

bool rootPathBefore(const std::string& a, const std::string& b) {
    return rootTextPathBefore(bytesToText(a), bytesToText(b));
}

bool cPathBefore(const std::string& a, const std::string& b) {
    return cTextPathBefore(bytesToText(a), bytesToText(b));
}

}  // namespace kavro
