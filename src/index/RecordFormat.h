#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kavro {

// The record on disk, records standing back to back from offset 0 with nothing between them:
//   int32 parent (little endian; -1 for a drive root), uint8 n, uint8 n again (the length prefix
//   of the name field), n name bytes.
// The header is everything before the name.
inline constexpr std::size_t kRecordHeaderBytes = 6;
// The part of the header that must be present for a record to exist at all (the parent and the
// first length byte): a head cut short is the end of the index.
inline constexpr std::size_t kRecordHeadBytes = 5;
inline constexpr std::size_t kMaxNameBytes = 255;
// Positions are signed 32-bit, so the file must stay below 2^31 bytes.
inline constexpr int64_t kMaxIndexBytes = INT32_MAX;

// Bytes of the record that appendRecord writes for name (cut to kMaxNameBytes).
inline std::size_t recordBytes(std::string_view name) {
    return kRecordHeaderBytes + (name.size() < kMaxNameBytes ? name.size() : kMaxNameBytes);
}

// The one encoder: appends the record of name (cut to kMaxNameBytes) with its parent.
void appendRecord(std::string& out, std::string_view name, int32_t parent);

// Throws IndexError when a record of recordBytes at position would end beyond limit.
void checkIndexSize(int64_t position, std::size_t recordBytes, int64_t limit);

}  // namespace kavro
