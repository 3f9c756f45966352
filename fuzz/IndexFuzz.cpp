// Arbitrary bytes as an index file: every record read, every path rebuilt and a search must stay
// inside the buffer and terminate.
#include <cstddef>
#include <cstdint>
#include <string>

#include "index/IndexFile.h"
#include "index/IndexSearch.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    // The first byte chooses the needle length; the rest is the index.
    const std::size_t needleLen = data[0] % 8;
    if (size < 1 + needleLen) return 0;
    const std::string needle(reinterpret_cast<const char*>(data + 1), needleLen);
    const kavro::IndexView view(data + 1 + needleLen, size - 1 - needleLen);

    std::size_t pos = 0;
    std::size_t records = 0;
    int32_t parent = 0;
    std::string_view name;
    std::size_t next = 0;
    while (records < 4096 && view.recordAt(pos, parent, name, next)) {
        if (next <= pos) __builtin_trap();  // the reader must always move forward
        (void)view.folderPath(pos);
        pos = next;
        ++records;
    }
    if (!needle.empty()) {
        (void)kavro::scanIndex(view, needle, false);
        (void)kavro::scanIndex(view, needle, true);
    }
    return 0;
}
