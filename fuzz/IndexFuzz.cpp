// Arbitrary bytes as an index file: every record read, every path rebuilt and a search must stay
// inside the buffer and terminate, the file reader must read what the in-memory view reads, and
// the fast search must find what the plain one finds.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "index/IndexFile.h"
#include "index/IndexSearch.h"
#include "index/NameScan.h"

namespace {

constexpr std::size_t kMaxRecords = 4096;
// The file reader costs a file per input; small inputs find its faults as well.
constexpr std::size_t kMaxFileBytes = 16 * 1024;

struct Read {
    std::size_t pos;
    int32_t parent;
    std::string name;
    std::string path;
};

// ReadFolderRec and FolderPath on a file holding the same bytes give what the view gave.
void compareWithFile(const unsigned char* data, std::size_t size, const std::vector<Read>& reads) {
    const int fd = ::memfd_create("kavro-index", MFD_CLOEXEC);
    if (fd < 0) return;
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::write(fd, data + done, size - done);
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    kavro::IndexFile file;
    if (done == size && file.tryOpenExisting("/proc/self/fd/" + std::to_string(fd))) {
        for (const Read& r : reads) {
            file.seek(static_cast<int64_t>(r.pos));
            const kavro::FolderRec rec = file.ReadFolderRec();
            if (rec.Parent != r.parent || rec.Name != r.name) __builtin_trap();
            if (file.FolderPath(rec) != r.path) __builtin_trap();
        }
        file.close();
    }
    ::close(fd);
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
    if (indexSize <= kMaxFileBytes) compareWithFile(index, indexSize, reads);
    if (!needle.empty()) {
        // Every scan method finds what the plain one finds (needles outside ASCII included).
        kavro::HitList plain, fast;
        kavro::plainFindHits(view, needle, plain);
        kavro::findHits(view, needle, fast);
        if (fast.count != plain.count || fast.stopped != plain.stopped) __builtin_trap();
        for (std::size_t i = 0; i < plain.count; ++i)
            if (fast.positions[i] != plain.positions[i] || fast.exact[i] != plain.exact[i])
                __builtin_trap();
        (void)kavro::scanIndex(view, needle, false);
        (void)kavro::scanIndex(view, needle, true);
    }
    return 0;
}
