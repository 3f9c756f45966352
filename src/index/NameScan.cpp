#include "NameScan.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <type_traits>

#include "LowerCaseTable.h"
#include "NameCodec.h"
#include "NameKey.h"
#include "RecordCursor.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define KAVRO_SCAN_X86 1
#endif

namespace kavro {

namespace {

// The search's test for one name: the name key contains the needle.
class NameMatcher final {
  public:
    explicit NameMatcher(std::string_view needle) : m_needle(needle) {}

    bool matches(std::string_view name, bool& exact) {
        m_key.clear();
        appendLowerName(m_key, name);
        if (m_key.find(m_needle) == std::string::npos) return false;
        exact = m_key == m_needle;
        return true;
    }

  private:
    std::string_view m_needle;
    std::string m_key;
};

bool addHit(HitList& hits, std::size_t position, bool exact) {
    hits.positions[hits.count] = position;
    hits.exact[hits.count] = exact;
    if (++hits.count == HitList::kLimit) {
        hits.stopped = true;
        return false;
    }
    return true;
}

}  // namespace

void plainFindHits(const IndexView& index, std::string_view needle, HitList& hits) {
    hits.count = 0;
    hits.stopped = false;
    NameMatcher matcher(needle);
    RecordCursor cursor(index.data(), index.size());
    while (cursor.readNext() && !cursor.name().empty()) {
        bool exact = false;
        if (matcher.matches(cursor.name(), exact) && !addHit(hits, cursor.position(), exact))
            return;
    }
}

namespace {

// The records in file order up to the end mark (the first record with an empty name), found by
// the byte that a candidate stands on.
class RecordFinder final {
  public:
    RecordFinder(const unsigned char* data, std::size_t size) : m_cursor(data, size) {
        m_valid = m_cursor.readNext() && !m_cursor.name().empty();
    }

    // Moves forward to the record that holds byte p; false once the end mark comes first.
    bool reach(std::size_t p) {
        if (m_valid && p >= m_cursor.next()) m_valid = m_cursor.skipTo(p);
        return m_valid;
    }
    std::size_t position() const { return m_cursor.position(); }
    std::string_view name() const { return m_cursor.name(); }

  private:
    RecordCursor m_cursor;
    bool m_valid = false;
};

// Maps candidate positions, in rising order, to their records and lets the matcher decide each
// record once.
class CandidateRecords final {
  public:
    CandidateRecords(const IndexView& index, std::string_view needle, HitList& hits)
        : m_cursor(index.data(), index.size()), m_matcher(needle), m_hits(hits) {}

    // False when the scan is over (end mark reached or hit limit).
    bool check(std::size_t p) {
        if (!m_cursor.reach(p)) return false;
        const std::size_t record = m_cursor.position();
        if (record == m_lastChecked) return true;
        m_lastChecked = record;
        bool exact = false;
        if (m_matcher.matches(m_cursor.name(), exact)) return addHit(m_hits, record, exact);
        return true;
    }

  private:
    RecordFinder m_cursor;
    NameMatcher m_matcher;
    HitList& m_hits;
    std::size_t m_lastChecked = SIZE_MAX;
};

// The characters outside ASCII whose lower case is an ASCII letter (the Kelvin sign is a k):
// a name can match an ASCII needle through them, so their lead bytes are candidates too.
struct Utf8Sequence {
    unsigned char bytes[4] = {};
    std::size_t length = 0;
};

struct FoldedToAscii {
    Utf8Sequence folding[128];  // per ASCII letter: the character that folds to it, if any
    bool several = false;       // more than one such character for one letter
    FoldedToAscii() {
        for (std::size_t i = 0; i < kLowerCaseTableSize; ++i) {
            const uint32_t from = kLowerCaseTable[i].from, to = kLowerCaseTable[i].to;
            if (to >= 0x80 || from < 0x80) continue;
            std::string bytes;
            appendUtf8(bytes, from);
            Utf8Sequence s;
            s.length = bytes.size();
            std::memcpy(s.bytes, bytes.data(), bytes.size());
            if (folding[to].length != 0) several = true;
            folding[to] = s;
        }
    }
};

const FoldedToAscii& foldedToAscii() {
    static const FoldedToAscii table;
    return table;
}

// Longer needles cannot match a key (a lower-cased name of at most 255 bytes grows at most by
// half); they take the plain path.
constexpr std::size_t kMaxFastNeedle = 512;

// Candidates for an ASCII needle: a byte that folds to the needle's first byte with one that
// folds to its last byte at the right distance, or a lead byte of a character that folds to one
// of the needle's letters. Each candidate is mapped to its record, which the matcher decides.
class FastScan final {
  public:
    FastScan(const IndexView& index, std::string_view needle, HitList& hits)
        : m_data(index.data()),
          m_size(index.size()),
          m_length(needle.size()),
          m_records(index, needle, hits) {
        m_first = static_cast<unsigned char>(needle.front());
        m_last = static_cast<unsigned char>(needle.back());
        m_foldFirst = (m_first >= 'a' && m_first <= 'z') ? 0x20 : 0;
        m_foldLast = (m_last >= 'a' && m_last <= 'z') ? 0x20 : 0;
        for (std::size_t k = 0; k < needle.size(); ++k) {
            m_needle[k] = static_cast<unsigned char>(needle[k]);
            m_fold[k] = (m_needle[k] >= 'a' && m_needle[k] <= 'z') ? 0x20 : 0;
        }
        const FoldedToAscii& folded = foldedToAscii();
        for (const char c : needle) {
            const Utf8Sequence& s = folded.folding[static_cast<unsigned char>(c)];
            if (s.length == 0) continue;
            bool known = false;
            for (int k = 0; k < m_specials; ++k)
                known = known || std::memcmp(m_sequence[k].bytes, s.bytes, 4) == 0;
            if (known) continue;
            if (m_specials == 2) {
                m_tooManySpecials = true;
                break;
            }
            m_sequence[m_specials] = s;
            m_special[m_specials++] = s.bytes[0];
        }
        m_tooManySpecials = m_tooManySpecials || folded.several;
    }

    // The vector loops cover only two kinds of extra candidate bytes.
    bool usable() const { return !m_tooManySpecials; }

    void runPortable() { scalarFrom(swarLoop()); }
#ifdef KAVRO_SCAN_X86
    void runSse2() { scalarFrom(sse2Loop()); }
    void runAvx2() { scalarFrom(avx2Loop()); }
#endif

  private:
    bool isCandidate(std::size_t i) const {
        const unsigned char a = m_data[i];
        if (m_specials > 0 && (a == m_special[0] || (m_specials > 1 && a == m_special[1])))
            return true;
        return i + m_length <= m_size && (a | m_foldFirst) == m_first &&
               (m_data[i + m_length - 1] | m_foldLast) == m_last;
    }

    // The whole needle at p (ASCII case folded), or a character at p that folds to one of its
    // letters. Most candidates end here, before their record is looked for.
    bool plausible(std::size_t p) const {
        if (p + m_length <= m_size) {
            std::size_t k = 0;
            while (k < m_length && (m_data[p + k] | m_fold[k]) == m_needle[k]) ++k;
            if (k == m_length) return true;
        }
        for (int s = 0; s < m_specials; ++s) {
            const Utf8Sequence& q = m_sequence[s];
            if (p + q.length <= m_size && std::memcmp(m_data + p, q.bytes, q.length) == 0)
                return true;
        }
        return false;
    }

    // False when the scan is over (end mark reached or hit limit). Kept out of the vector loops:
    // inlined, it takes the registers their position counter needs.
    __attribute__((noinline)) bool candidate(std::size_t p) {
        return !plausible(p) || m_records.check(p);
    }

    void scalarFrom(std::size_t i) {
        if (i == kStop) return;
        // To the last byte: a folding character can stand within the needle's length of the end.
        for (; i < m_size; ++i) {
            if (isCandidate(i) && !candidate(i)) return;
        }
    }

    static constexpr std::size_t kStop = SIZE_MAX;

    // Eight bytes at a time in plain integers (for processors without the vector units).
    std::size_t swarLoop() {
        constexpr uint64_t kOnes = 0x0101010101010101ull;
        constexpr uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Full;
        // High bit of each byte that is zero, exactly (no borrow between bytes).
        const auto zeroBytes = [](uint64_t x) { return ~(((x & kLow7) + kLow7) | x | kLow7); };
        const uint64_t first = kOnes * m_first, last = kOnes * m_last;
        const uint64_t foldFirst = kOnes * m_foldFirst, foldLast = kOnes * m_foldLast;
        const uint64_t special0 = kOnes * m_special[0], special1 = kOnes * m_special[1];
        std::size_t i = 0;
        for (; i + m_length - 1 + 8 <= m_size; i += 8) {
            uint64_t a, b;
            std::memcpy(&a, m_data + i, 8);
            std::memcpy(&b, m_data + i + m_length - 1, 8);
            uint64_t mask = zeroBytes((a | foldFirst) ^ first) & zeroBytes((b | foldLast) ^ last);
            if (m_specials > 0) mask |= zeroBytes(a ^ special0);
            if (m_specials > 1) mask |= zeroBytes(a ^ special1);
            while (mask) {
                // Little-endian load: the lowest set byte is the earliest position.
                const std::size_t p = i + static_cast<std::size_t>(__builtin_ctzll(mask) >> 3);
                if (!candidate(p)) return kStop;
                mask &= mask - 1;
            }
        }
        return i;
    }

#ifdef KAVRO_SCAN_X86
    std::size_t sse2Loop() {
        const __m128i first = _mm_set1_epi8(static_cast<char>(m_first));
        const __m128i last = _mm_set1_epi8(static_cast<char>(m_last));
        const __m128i foldFirst = _mm_set1_epi8(static_cast<char>(m_foldFirst));
        const __m128i foldLast = _mm_set1_epi8(static_cast<char>(m_foldLast));
        const __m128i special0 = _mm_set1_epi8(static_cast<char>(m_special[0]));
        const __m128i special1 = _mm_set1_epi8(static_cast<char>(m_special[1]));
        const __m128i use0 = _mm_set1_epi8(m_specials > 0 ? -1 : 0);
        const __m128i use1 = _mm_set1_epi8(m_specials > 1 ? -1 : 0);
        std::size_t i = 0;
        for (; i + m_length - 1 + 16 <= m_size; i += 16) {
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(m_data + i));
            const __m128i b =
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(m_data + i + m_length - 1));
            __m128i m = _mm_and_si128(_mm_cmpeq_epi8(_mm_or_si128(a, foldFirst), first),
                                      _mm_cmpeq_epi8(_mm_or_si128(b, foldLast), last));
            m = _mm_or_si128(m, _mm_and_si128(use0, _mm_cmpeq_epi8(a, special0)));
            m = _mm_or_si128(m, _mm_and_si128(use1, _mm_cmpeq_epi8(a, special1)));
            unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(m));
            while (mask) {
                if (!candidate(i + static_cast<std::size_t>(__builtin_ctz(mask)))) return kStop;
                mask &= mask - 1;
            }
        }
        return i;
    }

    __attribute__((target("avx2"))) std::size_t avx2Loop() {
        const __m256i first = _mm256_set1_epi8(static_cast<char>(m_first));
        const __m256i last = _mm256_set1_epi8(static_cast<char>(m_last));
        const __m256i foldFirst = _mm256_set1_epi8(static_cast<char>(m_foldFirst));
        const __m256i foldLast = _mm256_set1_epi8(static_cast<char>(m_foldLast));
        const __m256i special0 = _mm256_set1_epi8(static_cast<char>(m_special[0]));
        const __m256i special1 = _mm256_set1_epi8(static_cast<char>(m_special[1]));
        const __m256i use0 = _mm256_set1_epi8(m_specials > 0 ? -1 : 0);
        const __m256i use1 = _mm256_set1_epi8(m_specials > 1 ? -1 : 0);
        std::size_t i = 0;
        for (; i + m_length - 1 + 32 <= m_size; i += 32) {
            const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(m_data + i));
            const __m256i b =
                _mm256_loadu_si256(reinterpret_cast<const __m256i*>(m_data + i + m_length - 1));
            __m256i m = _mm256_and_si256(_mm256_cmpeq_epi8(_mm256_or_si256(a, foldFirst), first),
                                         _mm256_cmpeq_epi8(_mm256_or_si256(b, foldLast), last));
            m = _mm256_or_si256(m, _mm256_and_si256(use0, _mm256_cmpeq_epi8(a, special0)));
            m = _mm256_or_si256(m, _mm256_and_si256(use1, _mm256_cmpeq_epi8(a, special1)));
            unsigned mask = static_cast<unsigned>(_mm256_movemask_epi8(m));
            while (mask) {
                if (!candidate(i + static_cast<std::size_t>(__builtin_ctz(mask)))) return kStop;
                mask &= mask - 1;
            }
        }
        return i;
    }
#endif

    const unsigned char* m_data;
    std::size_t m_size;
    std::size_t m_length;
    CandidateRecords m_records;
    unsigned char m_first = 0, m_last = 0, m_foldFirst = 0, m_foldLast = 0;
    unsigned char m_special[2] = {0, 0};  // lead bytes of m_sequence
    Utf8Sequence m_sequence[2];
    unsigned char m_needle[kMaxFastNeedle] = {};
    unsigned char m_fold[kMaxFastNeedle] = {};
    int m_specials = 0;
    bool m_tooManySpecials = false;
};

// Candidates for a needle outside ASCII. A whole character of the needle (an anchor) stands in
// every name key that holds the needle, and there it comes from one character of the name whose
// lower case it is: one of its upper forms, each a fixed byte sequence. A byte that never occurs
// in UTF-8 (C0, C1, F5 to FF) can only come from itself. So a name can match only where one of
// the anchor's forms stands; the loops look for a form's first and last bytes at its distance,
// and each candidate that holds a whole form is mapped to its record, which the matcher decides.
constexpr std::size_t kMaxForms = 3;

struct Anchor {
    Utf8Sequence form[kMaxForms];
    std::size_t forms = 0;
};

enum class AnchorChoice { Found, NoKeyHoldsNeedle, None };

// The needle's character with the fewest forms, one outside ASCII when the needle has one.
AnchorChoice chooseAnchor(std::string_view needle, Anchor& anchor) {
    std::size_t bestCost = SIZE_MAX;
    for (std::size_t i = 0; i < needle.size();) {
        char32_t cp = 0;
        std::size_t length = decodeUtf8(needle, i, cp);
        char32_t forms[kMaxForms];
        std::size_t count = 0;
        bool rawByte = false;
        if (length == 0) {
            length = 1;
            const unsigned char b = static_cast<unsigned char>(needle[i]);
            rawByte = b == 0xC0 || b == 0xC1 || b >= 0xF5;
            if (!rawByte) {
                // Any other byte outside a whole character may be part of one in the key.
                i += length;
                continue;
            }
            forms[0] = b;
            count = 1;
        } else {
            count = upperForms(cp, forms, kMaxForms);
            if (count == 0) return AnchorChoice::NoKeyHoldsNeedle;
        }
        const std::size_t cost = count + (cp < 0x80 && !rawByte ? kMaxForms : 0);
        if (count <= kMaxForms && cost < bestCost) {
            bestCost = cost;
            anchor.forms = count;
            for (std::size_t k = 0; k < count; ++k) {
                std::string bytes;
                if (rawByte)
                    bytes.push_back(static_cast<char>(forms[k]));
                else
                    appendUtf8(bytes, forms[k]);
                anchor.form[k] = Utf8Sequence{};
                anchor.form[k].length = bytes.size();
                std::memcpy(anchor.form[k].bytes, bytes.data(), bytes.size());
            }
        }
        i += length;
    }
    return bestCost == SIZE_MAX ? AnchorChoice::None : AnchorChoice::Found;
}

class AnchorScan final {
  public:
    AnchorScan(const IndexView& index, std::string_view needle, const Anchor& anchor, HitList& hits)
        : m_data(index.data()),
          m_size(index.size()),
          m_anchor(anchor),
          m_records(index, needle, hits) {
        for (std::size_t k = 0; k < anchor.forms; ++k) {
            const Utf8Sequence& f = anchor.form[k];
            m_lead[k] = f.bytes[0];
            m_tail[k] = f.bytes[f.length - 1];
            m_offset[k] = f.length - 1;
            m_reach = std::max(m_reach, f.length);
        }
    }

    void runPortable() {
        scalarFrom(dispatch([this](auto n) { return swarLoop<n()>(); }));
    }
#ifdef KAVRO_SCAN_X86
    void runSse2() {
        scalarFrom(dispatch([this](auto n) { return sse2Loop<n()>(); }));
    }
    void runAvx2() {
        scalarFrom(dispatch([this](auto n) { return avx2Loop<n()>(); }));
    }
#endif

  private:
    static constexpr std::size_t kStop = SIZE_MAX;

    template <class Loop>
    std::size_t dispatch(Loop loop) {
        switch (m_anchor.forms) {
            case 1:
                return loop(std::integral_constant<std::size_t, 1>{});
            case 2:
                return loop(std::integral_constant<std::size_t, 2>{});
            default:
                return loop(std::integral_constant<std::size_t, 3>{});
        }
    }

    // A whole form of the anchor at p.
    bool holdsForm(std::size_t p) const {
        for (std::size_t k = 0; k < m_anchor.forms; ++k) {
            const Utf8Sequence& f = m_anchor.form[k];
            if (p + f.length <= m_size && std::memcmp(m_data + p, f.bytes, f.length) == 0)
                return true;
        }
        return false;
    }

    // False when the scan is over; kept out of the vector loops as above.
    __attribute__((noinline)) bool candidate(std::size_t p) {
        return !holdsForm(p) || m_records.check(p);
    }

    void scalarFrom(std::size_t i) {
        if (i == kStop) return;
        for (; i < m_size; ++i)
            if (!candidate(i)) return;
    }

    template <std::size_t N>
    std::size_t swarLoop() {
        constexpr uint64_t kOnes = 0x0101010101010101ull;
        constexpr uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Full;
        const auto zeroBytes = [](uint64_t x) { return ~(((x & kLow7) + kLow7) | x | kLow7); };
        uint64_t lead[N], tail[N];
        for (std::size_t k = 0; k < N; ++k) {
            lead[k] = kOnes * m_lead[k];
            tail[k] = kOnes * m_tail[k];
        }
        std::size_t i = 0;
        for (; i + m_reach - 1 + 8 <= m_size; i += 8) {
            uint64_t a;
            std::memcpy(&a, m_data + i, 8);
            uint64_t mask = 0;
            for (std::size_t k = 0; k < N; ++k) {
                uint64_t b;
                std::memcpy(&b, m_data + i + m_offset[k], 8);
                mask |= zeroBytes(a ^ lead[k]) & zeroBytes(b ^ tail[k]);
            }
            while (mask) {
                const std::size_t p = i + static_cast<std::size_t>(__builtin_ctzll(mask) >> 3);
                if (!candidate(p)) return kStop;
                mask &= mask - 1;
            }
        }
        return i;
    }

#ifdef KAVRO_SCAN_X86
    template <std::size_t N>
    std::size_t sse2Loop() {
        __m128i lead[N], tail[N];
        for (std::size_t k = 0; k < N; ++k) {
            lead[k] = _mm_set1_epi8(static_cast<char>(m_lead[k]));
            tail[k] = _mm_set1_epi8(static_cast<char>(m_tail[k]));
        }
        std::size_t i = 0;
        for (; i + m_reach - 1 + 16 <= m_size; i += 16) {
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(m_data + i));
            __m128i m = _mm_setzero_si128();
            for (std::size_t k = 0; k < N; ++k) {
                const __m128i b =
                    _mm_loadu_si128(reinterpret_cast<const __m128i*>(m_data + i + m_offset[k]));
                m = _mm_or_si128(
                    m, _mm_and_si128(_mm_cmpeq_epi8(a, lead[k]), _mm_cmpeq_epi8(b, tail[k])));
            }
            unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(m));
            while (mask) {
                if (!candidate(i + static_cast<std::size_t>(__builtin_ctz(mask)))) return kStop;
                mask &= mask - 1;
            }
        }
        return i;
    }

    template <std::size_t N>
    __attribute__((target("avx2"))) std::size_t avx2Loop() {
        __m256i lead[N], tail[N];
        for (std::size_t k = 0; k < N; ++k) {
            lead[k] = _mm256_set1_epi8(static_cast<char>(m_lead[k]));
            tail[k] = _mm256_set1_epi8(static_cast<char>(m_tail[k]));
        }
        std::size_t i = 0;
        for (; i + m_reach - 1 + 32 <= m_size; i += 32) {
            const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(m_data + i));
            __m256i m = _mm256_setzero_si256();
            for (std::size_t k = 0; k < N; ++k) {
                const __m256i b =
                    _mm256_loadu_si256(reinterpret_cast<const __m256i*>(m_data + i + m_offset[k]));
                m = _mm256_or_si256(m, _mm256_and_si256(_mm256_cmpeq_epi8(a, lead[k]),
                                                        _mm256_cmpeq_epi8(b, tail[k])));
            }
            unsigned mask = static_cast<unsigned>(_mm256_movemask_epi8(m));
            while (mask) {
                if (!candidate(i + static_cast<std::size_t>(__builtin_ctz(mask)))) return kStop;
                mask &= mask - 1;
            }
        }
        return i;
    }
#endif

    const unsigned char* m_data;
    std::size_t m_size;
    Anchor m_anchor;
    CandidateRecords m_records;
    unsigned char m_lead[kMaxForms] = {};
    unsigned char m_tail[kMaxForms] = {};
    std::size_t m_offset[kMaxForms] = {};
    std::size_t m_reach = 1;  // bytes of the longest form
};

bool isAscii(std::string_view s) {
    for (const char c : s)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

bool cpuHasAvx2() {
#ifdef KAVRO_SCAN_X86
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
#else
    return false;
#endif
}

template <class Scan>
void runScan(Scan& scan, ScanMethod method) {
    switch (method) {
#ifdef KAVRO_SCAN_X86
        case ScanMethod::Sse2:
            scan.runSse2();
            return;
        case ScanMethod::Avx2:
            scan.runAvx2();
            return;
#endif
        default:
            scan.runPortable();
            return;
    }
}

}  // namespace

bool scanMethodAvailable(ScanMethod method) {
    switch (method) {
        case ScanMethod::Sse2:
#ifdef KAVRO_SCAN_X86
            return true;
#else
            return false;
#endif
        case ScanMethod::Avx2:
            return cpuHasAvx2();
        default:
            return true;
    }
}

void findHits(const IndexView& index, std::string_view needle, HitList& hits, ScanMethod method) {
    hits.count = 0;
    hits.stopped = false;
    if (method == ScanMethod::Best) {
#ifdef KAVRO_SCAN_X86
        method = cpuHasAvx2() ? ScanMethod::Avx2 : ScanMethod::Sse2;
#else
        method = ScanMethod::Portable;
#endif
    }
    if (method == ScanMethod::Plain || needle.empty() || needle.size() > kMaxFastNeedle ||
        !scanMethodAvailable(method)) {
        plainFindHits(index, needle, hits);
        return;
    }
    if (isAscii(needle)) {
        FastScan scan(index, needle, hits);
        if (scan.usable())
            runScan(scan, method);
        else
            plainFindHits(index, needle, hits);
        return;
    }
    Anchor anchor;
    switch (chooseAnchor(needle, anchor)) {
        case AnchorChoice::NoKeyHoldsNeedle:
            return;
        case AnchorChoice::None:
            plainFindHits(index, needle, hits);
            return;
        case AnchorChoice::Found: {
            AnchorScan scan(index, needle, anchor, hits);
            runScan(scan, method);
            return;
        }
    }
}

}  // namespace kavro
