// Arbitrary bytes as an index file: every record read, every path rebuilt, the damage check and a
// search must stay inside the buffer and terminate, an index the check passes must hold nothing
// but whole records and paths from a root, the file reader must read what the in-memory view
// reads, the fast search must find what the plain one finds, and so must a search through the
// index's name filter.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "index/FileIdentity.h"
#include "index/IndexCheck.h"
#include "index/IndexFile.h"
#include "index/IndexSearch.h"
#include "index/NameFilter.h"
#include "index/NameScan.h"

namespace {

constexpr std::size_t kMaxRecords = 4096;

struct Read {
    std::size_t pos;
    int32_t parent;
    std::string name;
    std::string path;
};

// A memory file holding size bytes of data, or -1.
int memoryFile(const char* name, const void* data, std::size_t size) {
    const int fd = ::memfd_create(name, MFD_CLOEXEC);
    if (fd < 0) return -1;
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::write(fd, static_cast<const char*>(data) + done, size - done);
        if (n <= 0) {
            ::close(fd);
            return -1;
        }
        done += static_cast<std::size_t>(n);
    }
    return fd;
}

bool sameHits(const kavro::HitList& a, const kavro::HitList& b) {
    if (a.count != b.count || a.stopped != b.stopped) return false;
    for (std::size_t i = 0; i < a.count; ++i)
        if (a.positions[i] != b.positions[i] || a.exact[i] != b.exact[i]) return false;
    return true;
}

bool sameOutcome(const kavro::ScanOutcome& a, const kavro::ScanOutcome& b) {
    return a.code == b.code && a.paths == b.paths;
}

// The name filter of the index, made, written to a file and opened as the program opens it: a
// filter just made for this index opens, declines only needles under three bytes, and finds what
// the plain scan found, through the mapping and reading its blocks into a buffer; the search with
// it gives what the search without it gives.
void compareWithFilter(const kavro::IndexView& view, const std::string& needle,
                       const kavro::HitList& plain, const kavro::ScanOutcome (&outcomes)[2]) {
    const kavro::FileIdentity identity{1, 2, view.size(), 3, 4};
    const std::string bytes = kavro::buildNameFilter(view, identity, 1);
    const int fd = memoryFile("kavro-filter", bytes.data(), bytes.size());
    if (fd < 0) return;
    const std::unique_ptr<kavro::NameFilter> filter =
        kavro::NameFilter::open("/proc/self/fd/" + std::to_string(fd), identity);
    ::close(fd);
    if (!filter) __builtin_trap();
    kavro::HitList filtered;
    const bool told = filter->findHits(view, needle, filtered);
    if (told != (needle.size() >= 3)) __builtin_trap();
    if (told && !sameHits(filtered, plain)) __builtin_trap();
    // The same blocks read into a buffer of their own.
    kavro::HitList read;
    const bool readTold = filter->findHitsReading(
        [&view](std::size_t offset, unsigned char* out, std::size_t size) {
            if (offset > view.size() || size > view.size() - offset) return false;
            std::memcpy(out, view.data() + offset, size);
            return true;
        },
        needle, read);
    if (readTold != told || (readTold && !sameHits(read, plain))) __builtin_trap();
    for (const bool full : {false, true}) {
        if (!sameOutcome(kavro::scanIndex(view, needle, full, filter.get()), outcomes[full]))
            __builtin_trap();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    // The first byte chooses the needle length; the rest is the index.
    const std::size_t needleLen = data[0] % 8;
    if (size < 1 + needleLen) return 0;
    const std::string needle(reinterpret_cast<const char*>(data + 1), needleLen);
    const unsigned char* index = data + 1 + needleLen;
    const std::size_t indexSize = size - 1 - needleLen;
    const kavro::IndexView view(index, indexSize);

    std::vector<Read> reads;
    std::size_t pos = 0;
    int32_t parent = 0;
    std::string_view name;
    std::size_t next = 0;
    while (reads.size() < kMaxRecords && view.recordAt(pos, parent, name, next)) {
        if (next <= pos || next > indexSize) __builtin_trap();  // forward, inside the buffer
        reads.push_back({pos, parent, std::string(name), view.folderPath(pos)});
        pos = next;
    }
    // An index the check finds whole reads to its last byte, and every path starts at a drive's
    // root.
    if (!kavro::firstDamage(view) && reads.size() < kMaxRecords) {
        if (pos != indexSize) __builtin_trap();
        for (const Read& r : reads)
            if (r.path.size() < 3 || r.path[1] != ':' || r.path[2] != '\\') __builtin_trap();
    }
    if (!needle.empty()) {
        // Every scan method finds what the plain one finds (needles outside ASCII included).
        kavro::HitList plain, fast;
        kavro::plainFindHits(view, needle, plain);
        kavro::findHits(view, needle, fast);
        if (!sameHits(fast, plain)) __builtin_trap();
        const kavro::ScanOutcome outcomes[2] = {kavro::scanIndex(view, needle, false),
                                                kavro::scanIndex(view, needle, true)};
        compareWithFilter(view, needle, plain, outcomes);
    }
    return 0;
}
