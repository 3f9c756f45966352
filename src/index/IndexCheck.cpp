#include "IndexCheck.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "RecordFormat.h"

namespace kavro {

namespace {

static_assert(std::endian::native == std::endian::little);

constexpr uint64_t kOnes = 0x0101010101010101ull;
constexpr uint64_t kHighs = 0x8080808080808080ull;

// Whether any of the n bytes at p (n <= 8) is a NUL or a '/'.
bool holdsNulOrSlash(const unsigned char* p, std::size_t n) {
    uint64_t word = 0;
    std::memcpy(&word, p, n);
    // The bytes past n are set to a harmless value ('a') so they never match.
    if (n < 8) word |= ~uint64_t{0} << (8 * n) & (kOnes * 'a');
    const uint64_t slashes = word ^ (kOnes * '/');
    return (((word - kOnes) & ~word) | ((slashes - kOnes) & ~slashes)) & kHighs;
}

bool nameIsPossible(const unsigned char* name, std::size_t n) {
    for (; n >= 8; name += 8, n -= 8)
        if (holdsNulOrSlash(name, 8)) return false;
    return n == 0 || !holdsNulOrSlash(name, n);
}

// nameIsPossible where 32 bytes from name on may be read: the first 32 bytes in two vector
// compares and no branch on the length, which most names stay under.
constexpr std::size_t kWideBytes = 32;
bool nameIsPossibleWide(const unsigned char* name, std::size_t n) {
#if defined(__SSE2__)
    const auto matches = [](const unsigned char* p) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i hit = _mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_setzero_si128()),
                                         _mm_cmpeq_epi8(bytes, _mm_set1_epi8('/')));
        return static_cast<uint32_t>(_mm_movemask_epi8(hit));
    };
    uint32_t found = matches(name) | (matches(name + 16) << 16);
    if (n < kWideBytes) found &= (uint32_t{1} << n) - 1;
    if (found != 0) return false;
    return n <= kWideBytes || nameIsPossible(name + kWideBytes, n - kWideBytes);
#else
    return nameIsPossible(name, n);
#endif
}

}  // namespace

std::optional<std::size_t> firstDamage(const IndexView& index) {
    const unsigned char* data = index.data();
    const std::size_t size = index.size();
    // Positions are signed 32-bit: a build ends every record below 2^31 bytes.
    const std::size_t limit = std::min<std::size_t>(size, kMaxIndexBytes);
    std::vector<uint32_t> chain;  // positions from the current drive's root to the last record
    chain.reserve(64);
    for (std::size_t pos = 0; pos < size;) {
        if (pos >= limit || limit - pos < kRecordHeaderBytes) return pos;
        const unsigned char* head = data + pos;
        const std::size_t n = head[kRecordHeadBytes - 1];
        if (n == 0 || head[kRecordHeadBytes] != n || limit - pos - kRecordHeaderBytes < n)
            return pos;
        const unsigned char* name = head + kRecordHeaderBytes;
        const bool roomy = size - pos - kRecordHeaderBytes >= kWideBytes;
        if (!(roomy ? nameIsPossibleWide(name, n) : nameIsPossible(name, n))) return pos;
        const int32_t parent =
            static_cast<int32_t>(uint32_t{head[0]} | (uint32_t{head[1]} << 8) |
                                 (uint32_t{head[2]} << 16) | (uint32_t{head[3]} << 24));
        if (parent == -1) {
            const unsigned letter = (name[0] | 0x20u) - 'a';
            if (n != 3 || letter >= 26 || name[1] != ':' || name[2] != '\\') return pos;
            chain.clear();
        } else {
            const uint32_t up = static_cast<uint32_t>(parent);
            while (!chain.empty() && chain.back() != up) chain.pop_back();
            if (chain.empty()) return pos;
        }
        chain.push_back(static_cast<uint32_t>(pos));
        pos += kRecordHeaderBytes + n;
    }
    return std::nullopt;
}

}  // namespace kavro
