#include "NameScan.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <type_traits>

#include "LowerCaseTable.h"
#include "NameKey.h"
#include "RecordCursor.h"
#include "text/NameCodec.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define KAVRO_SCAN_X86 1
// The C library's record of the processor's features; its header declares them with C's _Bool,
// which only GCC's C++ takes.
#if __has_include(<sys/platform/x86.h>) && !defined(__clang__)
#define KAVRO_LIBC_CPU_FEATURES 1
#include <sys/platform/x86.h>
#endif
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

namespace {

void plainFindHitsIn(const IndexView& index, std::string_view needle, HitList& hits,
                     ScanRange range) {
    NameMatcher matcher(needle);
    RecordCursor cursor(index.data(), index.size());
    for (bool found = cursor.readAt(range.begin);
         found && cursor.position() < range.end && !cursor.name().empty();
         found = cursor.readNext()) {
        bool exact = false;
        if (matcher.matches(cursor.name(), exact) && !addHit(hits, cursor.position(), exact))
            return;
    }
}

}  // namespace

void plainFindHits(const IndexView& index, std::string_view needle, HitList& hits) {
    hits.count = 0;
    hits.stopped = false;
    plainFindHitsIn(index, needle, hits, ScanRange{0, index.size()});
}

namespace {

// The records in file order up to the end mark (the first record with an empty name), found by
// the byte that a candidate stands on.
class RecordFinder final {
  public:
    // Starts at the record at begin (0 for the whole index).
    RecordFinder(const unsigned char* data, std::size_t size, std::size_t begin)
        : m_cursor(data, size) {
        m_valid = m_cursor.readAt(begin) && !m_cursor.name().empty();
    }

    // Moves forward to the record that holds byte p; false once the end mark comes first.
    bool reach(std::size_t p) {
        if (m_valid && p >= m_cursor.next()) m_valid = m_cursor.skipTo(p);
        return m_valid;
    }
    // Whether the end mark (or the end of the index) came before the last byte reached.
    bool ended() const { return !m_valid; }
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
    CandidateRecords(const IndexView& index, std::string_view needle, HitList& hits,
                     std::size_t begin)
        : m_cursor(index.data(), index.size(), begin), m_matcher(needle), m_hits(hits) {}

    // False when the scan is over (end mark reached or hit limit).
    bool check(std::size_t p) {
        m_looked = true;
        if (!m_cursor.reach(p)) return false;
        const std::size_t record = m_cursor.position();
        if (record == m_lastChecked) return true;
        m_lastChecked = record;
        bool exact = false;
        if (m_matcher.matches(m_cursor.name(), exact)) return addHit(m_hits, record, exact);
        return true;
    }

    // Whether any candidate was looked up among the records.
    bool looked() const { return m_looked; }
    bool ended() const { return m_cursor.ended(); }
    // Reads on to the record that holds byte p: true when one starts exactly there.
    bool landsOn(std::size_t p) { return m_cursor.reach(p) && m_cursor.position() == p; }

  private:
    RecordFinder m_cursor;
    NameMatcher m_matcher;
    HitList& m_hits;
    std::size_t m_lastChecked = SIZE_MAX;
    bool m_looked = false;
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

// Bytes side by side in one register and what the scan loops do with them: each width's loop is
// the same template over one of these. equal gives a lane whose high bit is set where the bytes
// are equal; mask packs those high bits and lane names the earliest one set.
struct PortableBytes {  // eight bytes in a plain integer (for processors without vector units)
    using Lanes = uint64_t;
    using Mask = uint64_t;
    static constexpr std::size_t kWidth = 8;
    static Lanes load(const unsigned char* p) {
        Lanes v;
        std::memcpy(&v, p, kWidth);
        return v;
    }
    static Lanes broadcast(unsigned char b) { return 0x0101010101010101ull * b; }
    // Exact per byte: no borrow runs from one byte into the next.
    static Lanes equal(Lanes a, Lanes b) {
        constexpr uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Full;
        const uint64_t x = a ^ b;
        return ~(((x & kLow7) + kLow7) | x | kLow7);
    }
    static Mask mask(Lanes m) { return m; }
    // Little-endian load: the lowest set byte is the earliest position.
    static std::size_t lane(Mask m) { return static_cast<std::size_t>(__builtin_ctzll(m) >> 3); }
};

#ifdef KAVRO_SCAN_X86
// The compiler's own vector types: their operators need no processor feature where they are
// written, so the one loop template compiles for every width and takes on the features of the
// function it is inlined into (the AVX2 loop's). The compilers warn that a 32-byte vector passed
// by value outside such a function changes the calling convention; none is ever passed: every
// function that takes or returns one is inlined into the AVX2 loop. The warning stays off to the
// end of the file: GCC reports it there.
#pragma GCC diagnostic ignored "-Wpsabi"
typedef unsigned char Lanes16 __attribute__((vector_size(16)));
typedef unsigned char Lanes32 __attribute__((vector_size(32)));

template <class L>
struct VectorBytes {
    using Lanes = L;
    using Mask = unsigned;
    static constexpr std::size_t kWidth = sizeof(L);
    __attribute__((always_inline)) static Lanes load(const unsigned char* p) {
        Lanes v;
        std::memcpy(&v, p, kWidth);
        return v;
    }
    __attribute__((always_inline)) static Lanes broadcast(unsigned char b) {
        Lanes v;
        std::memset(&v, b, kWidth);
        return v;
    }
    __attribute__((always_inline)) static Lanes equal(Lanes a, Lanes b) {
        return reinterpret_cast<Lanes>(a == b);
    }
    static std::size_t lane(Mask m) { return static_cast<std::size_t>(__builtin_ctz(m)); }
};

struct Sse2Bytes : VectorBytes<Lanes16> {
    static Mask mask(const Lanes& m) {
        return static_cast<Mask>(_mm_movemask_epi8(reinterpret_cast<__m128i>(m)));
    }
};

// Only the AVX2 loop calls mask, and inlines it; the argument is a reference because the loop
// template compiled on its own, without the feature, may not pass a vector this wide by value.
struct Avx2Bytes : VectorBytes<Lanes32> {
    __attribute__((target("avx2"))) static Mask mask(const Lanes& m) {
        return static_cast<Mask>(_mm256_movemask_epi8(reinterpret_cast<__m256i>(m)));
    }
};
#endif

// Longer needles cannot match a key (a lower-cased name of at most 255 bytes grows at most by
// half); they take the plain path.
constexpr std::size_t kMaxFastNeedle = 512;

// Candidates for an ASCII needle: a byte that folds to the needle's first byte with one that
// folds to its last byte at the right distance, or a lead byte of a character that folds to one
// of the needle's letters. Each candidate is mapped to its record, which the matcher decides.
class FastScan final {
  public:
    FastScan(const IndexView& index, std::string_view needle, HitList& hits, ScanRange range)
        : m_data(index.data()),
          m_size(index.size()),
          m_begin(range.begin),
          m_end(range.end),
          m_length(needle.size()),
          m_records(index, needle, hits, range.begin) {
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
    CandidateRecords& records() { return m_records; }

    void runPortable() { scalarFrom(loop<PortableBytes>()); }
#ifdef KAVRO_SCAN_X86
    void runSse2() { scalarFrom(loop<Sse2Bytes>()); }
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
        if (p >= m_end) return false;
        return !plausible(p) || m_records.check(p);
    }

    void scalarFrom(std::size_t i) {
        if (i == kStop) return;
        // To the last byte: a folding character can stand within the needle's length of the end.
        for (; i < m_end; ++i) {
            if (isCandidate(i) && !candidate(i)) return;
        }
    }

    static constexpr std::size_t kStop = SIZE_MAX;

    // Bytes::kWidth bytes at a time.
    template <class Bytes>
    std::size_t loop() {
        using Lanes = typename Bytes::Lanes;
        const Lanes first = Bytes::broadcast(m_first), last = Bytes::broadcast(m_last);
        const Lanes foldFirst = Bytes::broadcast(m_foldFirst);
        const Lanes foldLast = Bytes::broadcast(m_foldLast);
        const Lanes special0 = Bytes::broadcast(m_special[0]);
        const Lanes special1 = Bytes::broadcast(m_special[1]);
        std::size_t i = m_begin;
        for (; i < m_end && i + m_length - 1 + Bytes::kWidth <= m_size; i += Bytes::kWidth) {
            const Lanes a = Bytes::load(m_data + i);
            const Lanes b = Bytes::load(m_data + i + m_length - 1);
            Lanes m = Bytes::equal(a | foldFirst, first) & Bytes::equal(b | foldLast, last);
            if (m_specials > 0) m |= Bytes::equal(a, special0);
            if (m_specials > 1) m |= Bytes::equal(a, special1);
            for (auto mask = Bytes::mask(m); mask; mask &= mask - 1) {
                if (!candidate(i + Bytes::lane(mask))) return kStop;
            }
        }
        return i;
    }

#ifdef KAVRO_SCAN_X86
    // The loop compiled for AVX2: flatten inlines the template and the width's operations here.
    __attribute__((target("avx2"), flatten)) std::size_t avx2Loop() { return loop<Avx2Bytes>(); }
#endif

    const unsigned char* m_data;
    std::size_t m_size;
    std::size_t m_begin, m_end;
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

// Candidates for a needle outside ASCII. Each whole character of the needle stands in every name
// key that holds the needle, and there it comes from one character of the name whose lower case
// it is: one of its upper forms, each a fixed byte sequence. A byte that never occurs in UTF-8
// (C0, C1, F5 to FF) comes only from itself. So a name can match only where a form of such an
// anchor stands. Two anchors are taken when the characters from the first up to the second have
// forms of one length each: then the second's form stands at a fixed distance after the first's.
// The loops look for each form's first and last bytes; each candidate that holds whole forms is
// mapped to its record, which the matcher decides.
constexpr std::size_t kMaxForms = 3;

struct Anchor {
    Utf8Sequence form[kMaxForms];
    std::size_t forms = 0;
    std::size_t width = 0;  // the length of every form, or 0 when they differ

    // A whole form at p.
    bool at(const unsigned char* data, std::size_t size, std::size_t p) const {
        for (std::size_t k = 0; k < forms; ++k) {
            const Utf8Sequence& f = form[k];
            if (p <= size && f.length <= size - p && std::memcmp(data + p, f.bytes, f.length) == 0)
                return true;
        }
        return false;
    }
};

struct AnchorPlan {
    Anchor first;
    Anchor second;             // forms == 0: the first alone
    std::size_t distance = 0;  // from the first's form to the second's
};

enum class AnchorChoice { Found, NoKeyHoldsNeedle, None };

// The anchor for the unit of the needle at i (a whole character or a byte that is never UTF-8),
// with the unit's length; false for any other byte, which may be part of a character in the key.
bool anchorAt(std::string_view needle, std::size_t i, Anchor& anchor, std::size_t& length) {
    char32_t cp = 0;
    length = decodeUtf8(needle, i, cp);
    char32_t forms[kMaxForms];
    std::size_t count = 0;
    if (length == 0) {
        length = 1;
        const unsigned char b = static_cast<unsigned char>(needle[i]);
        if (b != 0xC0 && b != 0xC1 && b < 0xF5) return false;
        anchor.forms = 1;
        anchor.form[0] = Utf8Sequence{};
        anchor.form[0].bytes[0] = b;
        anchor.form[0].length = 1;
        anchor.width = 1;
        return true;
    }
    count = upperForms(cp, forms, kMaxForms);
    anchor.forms = count;
    anchor.width = 0;
    for (std::size_t k = 0; k < count && k < kMaxForms; ++k) {
        std::string bytes;
        appendUtf8(bytes, forms[k]);
        anchor.form[k] = Utf8Sequence{};
        anchor.form[k].length = bytes.size();
        std::memcpy(anchor.form[k].bytes, bytes.data(), bytes.size());
        anchor.width = k == 0 || anchor.width == bytes.size() ? bytes.size() : 0;
    }
    return true;
}

// The widest pair of anchors at a fixed distance, or else the single anchor with the fewest forms
// (one outside ASCII when the needle has one).
AnchorChoice chooseAnchors(std::string_view needle, AnchorPlan& plan) {
    std::size_t bestCost = SIZE_MAX, bestSpan = 0;
    Anchor runStart;              // the first anchor of the current run of fixed-width anchors
    std::size_t runDistance = 0;  // bytes of a name from runStart's form to the current unit
    bool inRun = false;
    for (std::size_t i = 0; i < needle.size();) {
        Anchor anchor;
        std::size_t length = 0;
        if (!anchorAt(needle, i, anchor, length)) {
            inRun = false;
            i += length;
            continue;
        }
        if (anchor.forms == 0) return AnchorChoice::NoKeyHoldsNeedle;
        const bool usable = anchor.forms <= kMaxForms;
        if (usable && inRun && runDistance > bestSpan) {
            bestSpan = runDistance;
            plan.first = runStart;
            plan.second = anchor;
            plan.distance = runDistance;
        }
        const bool ascii = static_cast<unsigned char>(needle[i]) < 0x80;
        const std::size_t cost = anchor.forms + (ascii ? kMaxForms : 0);
        if (usable && bestSpan == 0 && cost < bestCost) {
            bestCost = cost;
            plan.first = anchor;
        }
        if (!usable || anchor.width == 0) {
            inRun = false;
        } else if (!inRun) {
            inRun = true;
            runStart = anchor;
            runDistance = anchor.width;
        } else {
            runDistance += anchor.width;
        }
        i += length;
    }
    if (bestSpan == 0) plan.second.forms = 0;
    return bestSpan > 0 || bestCost != SIZE_MAX ? AnchorChoice::Found : AnchorChoice::None;
}

class AnchorScan final {
  public:
    AnchorScan(const IndexView& index, std::string_view needle, const AnchorPlan& plan,
               HitList& hits, ScanRange range)
        : m_data(index.data()),
          m_size(index.size()),
          m_begin(range.begin),
          m_end(range.end),
          m_plan(plan),
          m_records(index, needle, hits, range.begin) {
        for (std::size_t k = 0; k < plan.first.forms; ++k) {
            const Utf8Sequence& f = plan.first.form[k];
            m_lead[k] = f.bytes[0];
            m_tail[k] = f.bytes[f.length - 1];
            m_offset[k] = f.length - 1;
            m_reach = std::max(m_reach, f.length);
        }
        for (std::size_t k = 0; k < plan.second.forms; ++k) {
            const Utf8Sequence& f = plan.second.form[k];
            m_lead2[k] = f.bytes[0];
            m_tail2[k] = f.bytes[f.length - 1];
            m_offset2[k] = plan.distance + f.length - 1;
            m_reach = std::max(m_reach, plan.distance + f.length);
        }
    }

    void runPortable() {
        scalarFrom(dispatch([this](auto n, auto n2) { return loop<PortableBytes, n(), n2()>(); }));
    }
#ifdef KAVRO_SCAN_X86
    void runSse2() {
        scalarFrom(dispatch([this](auto n, auto n2) { return loop<Sse2Bytes, n(), n2()>(); }));
    }
    void runAvx2() {
        scalarFrom(dispatch([this](auto n, auto n2) { return avx2Loop<n(), n2()>(); }));
    }
#endif
    CandidateRecords& records() { return m_records; }

  private:
    static constexpr std::size_t kStop = SIZE_MAX;
    template <std::size_t N>
    using Count = std::integral_constant<std::size_t, N>;

    // The loop made for the number of forms of each anchor (0 for no second one).
    template <class Loop>
    std::size_t dispatch(Loop loop) {
        switch (m_plan.first.forms) {
            case 1:
                return dispatchSecond(loop, Count<1>{});
            case 2:
                return dispatchSecond(loop, Count<2>{});
            default:
                return dispatchSecond(loop, Count<3>{});
        }
    }
    template <class Loop, class N>
    std::size_t dispatchSecond(Loop loop, N n) {
        switch (m_plan.second.forms) {
            case 0:
                return loop(n, Count<0>{});
            case 1:
                return loop(n, Count<1>{});
            case 2:
                return loop(n, Count<2>{});
            default:
                return loop(n, Count<3>{});
        }
    }

    bool holdsForms(std::size_t p) const {
        return m_plan.first.at(m_data, m_size, p) &&
               (m_plan.second.forms == 0 || m_plan.second.at(m_data, m_size, p + m_plan.distance));
    }

    // False when the scan is over; kept out of the vector loops as in FastScan.
    __attribute__((noinline)) bool candidate(std::size_t p) {
        if (p >= m_end) return false;
        return !holdsForms(p) || m_records.check(p);
    }

    void scalarFrom(std::size_t i) {
        if (i == kStop) return;
        for (; i < m_end; ++i)
            if (!candidate(i)) return;
    }

    // Bytes::kWidth bytes at a time, for N forms of the first anchor and N2 of the second.
    template <class Bytes, std::size_t N, std::size_t N2>
    std::size_t loop() {
        using Lanes = typename Bytes::Lanes;
        Lanes lead[N], tail[N], lead2[N2 > 0 ? N2 : 1], tail2[N2 > 0 ? N2 : 1];
        for (std::size_t k = 0; k < N; ++k)
            lead[k] = Bytes::broadcast(m_lead[k]), tail[k] = Bytes::broadcast(m_tail[k]);
        for (std::size_t k = 0; k < N2; ++k)
            lead2[k] = Bytes::broadcast(m_lead2[k]), tail2[k] = Bytes::broadcast(m_tail2[k]);
        const auto load = [this](std::size_t at) { return Bytes::load(m_data + at); };
        std::size_t i = m_begin;
        for (; i < m_end && i + m_reach - 1 + Bytes::kWidth <= m_size; i += Bytes::kWidth) {
            const Lanes a = load(i);
            Lanes m{};
            for (std::size_t k = 0; k < N; ++k)
                m |= Bytes::equal(a, lead[k]) & Bytes::equal(load(i + m_offset[k]), tail[k]);
            if constexpr (N2 > 0) {
                const Lanes c = load(i + m_plan.distance);
                Lanes second{};
                for (std::size_t k = 0; k < N2; ++k)
                    second |=
                        Bytes::equal(c, lead2[k]) & Bytes::equal(load(i + m_offset2[k]), tail2[k]);
                m &= second;
            }
            for (auto mask = Bytes::mask(m); mask; mask &= mask - 1) {
                if (!candidate(i + Bytes::lane(mask))) return kStop;
            }
        }
        return i;
    }

#ifdef KAVRO_SCAN_X86
    // The loop compiled for AVX2, as in FastScan.
    template <std::size_t N, std::size_t N2>
    __attribute__((target("avx2"), flatten)) std::size_t avx2Loop() {
        return loop<Avx2Bytes, N, N2>();
    }
#endif

    const unsigned char* m_data;
    std::size_t m_size;
    std::size_t m_begin, m_end;
    AnchorPlan m_plan;
    CandidateRecords m_records;
    unsigned char m_lead[kMaxForms] = {}, m_tail[kMaxForms] = {};
    unsigned char m_lead2[kMaxForms] = {}, m_tail2[kMaxForms] = {};
    std::size_t m_offset[kMaxForms] = {}, m_offset2[kMaxForms] = {};
    std::size_t m_reach = 1;  // bytes from a candidate to the last one the loops look at
};

bool isAscii(std::string_view s) {
    for (const char c : s)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

bool cpuHasAvx2() {
#if defined(KAVRO_SCAN_X86) && defined(KAVRO_LIBC_CPU_FEATURES)
    // What the C library found out at start-up, when it chose its own string functions: asking
    // the compiler's runtime instead would ask the processor again at every start, which costs
    // a short search measurably where the processor's answers are emulated (a virtual machine).
    return CPU_FEATURE_ACTIVE(AVX2);
#elif defined(KAVRO_SCAN_X86)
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

namespace {

// How a needle is looked for, decided once for every part of the index.
struct ScanPlan {
    enum class Kind { Plain, Fast, Anchors, NoHits };
    Kind kind = Kind::Plain;
    ScanMethod method = ScanMethod::Portable;
    AnchorPlan anchors;
};

ScanPlan planScan(std::string_view needle, ScanMethod method) {
    ScanPlan plan;
    if (method == ScanMethod::Best) {
#ifdef KAVRO_SCAN_X86
        method = cpuHasAvx2() ? ScanMethod::Avx2 : ScanMethod::Sse2;
#else
        method = ScanMethod::Portable;
#endif
    }
    plan.method = method;
    if (method == ScanMethod::Plain || needle.empty() || needle.size() > kMaxFastNeedle ||
        !scanMethodAvailable(method))
        return plan;
    if (isAscii(needle)) {
        HitList unused;
        const FastScan probe(IndexView(nullptr, 0), needle, unused, ScanRange{});
        if (probe.usable()) plan.kind = ScanPlan::Kind::Fast;
        return plan;
    }
    switch (chooseAnchors(needle, plan.anchors)) {
        case AnchorChoice::NoKeyHoldsNeedle:
            // A character of the needle that nothing lowers to (a capital): no hits.
            plan.kind = ScanPlan::Kind::NoHits;
            break;
        case AnchorChoice::None:
            // Only bytes that may be parts of characters in the key (a lone lead byte, say).
            break;
        case AnchorChoice::Found:
            plan.kind = ScanPlan::Kind::Anchors;
            break;
    }
    return plan;
}

}  // namespace

void findHitsInRanges(const IndexView& index, std::string_view needle, HitList& hits,
                      const ScanRange* ranges, std::size_t count, ScanMethod method) {
    const ScanPlan plan = planScan(needle, method);
    for (std::size_t k = 0; k < count && !hits.stopped; ++k) {
        switch (plan.kind) {
            case ScanPlan::Kind::NoHits:
                return;
            case ScanPlan::Kind::Plain:
                plainFindHitsIn(index, needle, hits, ranges[k]);
                break;
            case ScanPlan::Kind::Fast: {
                FastScan scan(index, needle, hits, ranges[k]);
                runScan(scan, plan.method);
                break;
            }
            case ScanPlan::Kind::Anchors: {
                AnchorScan scan(index, needle, plan.anchors, hits, ranges[k]);
                runScan(scan, plan.method);
                break;
            }
        }
    }
}

void findHitsInRange(const IndexView& index, std::string_view needle, HitList& hits,
                     ScanRange range, ScanMethod method) {
    findHitsInRanges(index, needle, hits, &range, 1, method);
}

void findHits(const IndexView& index, std::string_view needle, HitList& hits, ScanMethod method) {
    hits.count = 0;
    hits.stopped = false;
    findHitsInRange(index, needle, hits, ScanRange{0, index.size()}, method);
}

}  // namespace kavro
