#include "FrontOrder.h"

#include <cstddef>
#include <cstdlib>

#include "search/PathWalk.h"
#include "text/NameCodec.h"

namespace kavro {

HitCollation hitCollation() {
    const char* names[] = {"LC_ALL", "LC_COLLATE", "LANG"};
    for (const char* name : names) {
        const char* value = std::getenv(name);
        if (!value || !*value) continue;
        const std::string_view locale = value;
        if (locale == "C" || locale == "POSIX" || locale.rfind("C.", 0) == 0)
            return HitCollation::C;
        // language[_TERRITORY][.codeset]; a @modifier may choose another collation.
        if (locale.find('@') != std::string_view::npos) return HitCollation::Other;
        const std::string_view language = locale.substr(0, locale.find_first_of("_."));
        for (const char* listed : kRootOrderLanguages)
            if (language == listed) return HitCollation::Root;
        return HitCollation::Other;
    }
    return HitCollation::C;
}

namespace {

// Code unit by code unit, ASCII letters folded; equal units fold alike, so only two different
// units of which one is not ASCII leave the order open.
class CCollation final : public NameCollation {
  public:
    int compareNames(std::u16string_view a, std::u16string_view b) const override {
        std::size_t i = 0;
        for (; i < a.size() && i < b.size(); ++i) {
            if (a[i] == b[i]) continue;
            if (a[i] >= 0x80 || b[i] >= 0x80) throw UndecidedOrder();
            const int ca = (a[i] >= u'A' && a[i] <= u'Z') ? a[i] | 0x20 : a[i];
            const int cb = (b[i] >= u'A' && b[i] <= u'Z') ? b[i] | 0x20 : b[i];
            if (ca != cb) return ca < cb ? -1 : 1;
        }
        if (i < a.size()) return 1;
        if (i < b.size()) return -1;
        return 0;
    }
};

// A component's place in the common Unicode order of printable ASCII, letters folded; 0 for a
// byte outside it.
constexpr std::string_view kRootOrder =
    " _-,;:!?.'\"()[]{}@*/\\&#%`^+<=>|~$0123456789abcdefghijklmnopqrstuvwxyz";

bool printableAscii(std::u16string_view text) {
    for (const char16_t c : text)
        if (c < 0x20 || c >= 0x7F) return false;
    return true;
}

// The common Unicode order of names in printable ASCII; a name with anything else (a control
// character, which that order ignores, or a letter outside ASCII) leaves the order open.
class RootCollation final : public NameCollation {
  public:
    RootCollation() {
        for (std::size_t k = 0; k < kRootOrder.size(); ++k) {
            const auto c = static_cast<unsigned char>(kRootOrder[k]);
            m_weight[c] = static_cast<unsigned char>(k + 1);
            if (c >= 'a' && c <= 'z') m_weight[c - 0x20] = m_weight[c];
        }
    }
    int compareNames(std::u16string_view a, std::u16string_view b) const override {
        if (!printableAscii(a) || !printableAscii(b)) throw UndecidedOrder();
        std::size_t i = 0;
        for (; i < a.size() && i < b.size(); ++i) {
            const int wa = m_weight[a[i]], wb = m_weight[b[i]];
            if (wa != wb) return wa < wb ? -1 : 1;
        }
        if (i < a.size()) return 1;
        if (i < b.size()) return -1;
        return 0;
    }

  private:
    unsigned char m_weight[128] = {};
};

// Any other collation: only the full program knows it.
class OtherCollation final : public NameCollation {
  public:
    int compareNames(std::u16string_view, std::u16string_view) const override {
        throw UndecidedOrder();
    }
};

}  // namespace

const NameCollation& frontCollation(HitCollation collation) {
    static const CCollation c;
    static const RootCollation root;
    static const OtherCollation other;
    switch (collation) {
        case HitCollation::C:
            return c;
        case HitCollation::Root:
            return root;
        case HitCollation::Other:
            break;
    }
    return other;
}

bool rootPathBefore(const std::string& a, const std::string& b) {
    return comparePaths(bytesToText(a), bytesToText(b), frontCollation(HitCollation::Root)) < 0;
}

bool cPathBefore(const std::string& a, const std::string& b) {
    return comparePaths(bytesToText(a), bytesToText(b), frontCollation(HitCollation::C)) < 0;
}

}  // namespace kavro
