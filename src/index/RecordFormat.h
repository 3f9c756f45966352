#pragma once

#include <cstddef>
#include <cstdint>

namespace kavro {

// Parent (4 bytes, little endian) and the first length byte; the length prefix and the name follow.
inline constexpr std::size_t kRecordHeadBytes = 5;
// Positions are signed 32-bit, so the file must stay below 2^31 bytes.
inline constexpr int64_t kMaxIndexBytes = INT32_MAX;

inline int32_t decodeParent(const unsigned char* head) {
    const uint32_t v = uint32_t{head[0]} | (uint32_t{head[1]} << 8) | (uint32_t{head[2]} << 16) |
                       (uint32_t{head[3]} << 24);
    return static_cast<int32_t>(v);
}

// Throws IndexError when a record of recordBytes at position would end beyond limit.
void checkIndexSize(int64_t position, std::size_t recordBytes, int64_t limit);

}  // namespace kavro
