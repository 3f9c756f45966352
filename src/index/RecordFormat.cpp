/*
 * Encodes one folder record as bytes and guards the 32-bit position range that parent links rely
 * on.
 */
#include "RecordFormat.h"

#include <cerrno>

#include "IndexError.h"

namespace kavro {

void appendRecord(std::string& out, std::string_view name, int32_t parent) {
    // The length after the cut: a 300-byte name gives 261 - 6 = 255, which still fits the single
    // length byte.
    const std::size_t n = recordBytes(name) - kRecordHeaderBytes;
    const uint32_t p = static_cast<uint32_t>(parent);
    const char header[kRecordHeaderBytes] = {static_cast<char>(p & 0xFF),
                                             static_cast<char>((p >> 8) & 0xFF),
                                             static_cast<char>((p >> 16) & 0xFF),
                                             static_cast<char>((p >> 24) & 0xFF),
                                             static_cast<char>(n),
                                             static_cast<char>(n)};
    out.append(header, sizeof header);
    out.append(name.data(), n);
}

void checkIndexSize(int64_t position, std::size_t recordBytes, int64_t limit) {
    // A record may end exactly at limit: with limit 100 and position 90, 10 bytes pass and 11
    // throw.
    if (position < 0 || position + static_cast<int64_t>(recordBytes) > limit)
        throw IndexError(EFBIG, "Index file too large: it must stay below 2 GiB");
}

}  // namespace kavro
