#include "IndexCheck.h"

#include <bit>
#include <cstdint>
#include <cstring>
#include <vector>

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

}  // namespace

std::optional<std::size_t> firstDamage(const IndexView& index) {
    const unsigned char* data = index.data();
    const std::size_t size = index.size();
    std::vector<uint32_t> chain;  // positions from the current drive's root to the last record
    chain.reserve(64);
    for (std::size_t pos = 0; pos < size;) {
        if (size - pos < kRecordHeaderBytes) return pos;
        const unsigned char* head = data + pos;
        const std::size_t n = head[kRecordHeadBytes - 1];
        if (n == 0 || head[kRecordHeadBytes] != n || size - pos - kRecordHeaderBytes < n)
            return pos;
        const unsigned char* name = head + kRecordHeaderBytes;
        if (!nameIsPossible(name, n)) return pos;
        const int32_t parent =
            static_cast<int32_t>(uint32_t{head[0]} | (uint32_t{head[1]} << 8) |
                                 (uint32_t{head[2]} << 16) | (uint32_t{head[3]} << 24));
        if (parent == -1) {
            if (n != 3 || name[1] != ':' || name[2] != '\\') return pos;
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
