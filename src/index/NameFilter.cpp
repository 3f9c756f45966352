#include "NameFilter.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <exception>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

#include "FileMapping.h"
#include "NameKey.h"
#include "RecordCursor.h"

namespace kavro {

namespace {

// The last character is the format's version: a filter of another version is not used.
constexpr char kMagic[8] = {'K', 'A', 'V', 'R', 'O', 'F', 'L', '4'};
constexpr std::size_t kHeaderBytes = 8 + 4 + 4 + 7 * 8 + 8;
constexpr std::size_t kChecksumAt = kHeaderBytes - 8;
constexpr std::size_t kWordBits = 64;
// A group holds the starts of the blocks of one word of a row and the start after them, a pad
// and its checksum.
constexpr std::size_t kGroupStarts = kWordBits + 1;
constexpr std::size_t kGroupBytes = 4 * kGroupStarts + 4 + 8;
// Blocks handled by one thread at a time: eight words of each row, one cache line, so that no
// two threads write to the same line.
constexpr std::size_t kBlocksPerTask = 8 * kWordBits;

// Numbers are stored low byte first and read bytewise, which works on any byte order and at
// unaligned offsets: with 100 blocks the row checksums begin at 468, not a multiple of 8.
uint64_t load64(const unsigned char* p) {
    uint64_t v = 0;
    for (int i = 7; i >= 0; --i) v = (v << 8) | p[i];
    return v;
}
uint32_t load32(const unsigned char* p) {
    return uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}
void store64(unsigned char* p, uint64_t v) {
    for (int i = 0; i < 8; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}
void store32(unsigned char* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}

// Catches damage, not tampering: a mix of every byte and of where the bytes belong (a row's
// bucket, a group's number), so that a part written in another's place does not pass either.
uint64_t checksum(const unsigned char* p, std::size_t n, uint64_t place = 0) {
    uint64_t h = (0x9E3779B97F4A7C15ull ^ n) + place * 0xD6E8FEB86659FD93ull;
    for (; n >= 8; p += 8, n -= 8) {
        h = (h ^ load64(p)) * 0xBF58476D1CE4E5B9ull;
        h ^= h >> 31;
    }
    for (; n > 0; ++p, --n) {
        h = (h ^ *p) * 0x94D049BB133111EBull;
        h ^= h >> 29;
    }
    return h;
}

// The kFilterHashes buckets of the trigram at t, from one well-mixed 64-bit hash (every bit of
// it depends on every bit of the trigram).
constexpr unsigned kBucketBits = 14;
static_assert(kFilterBuckets == std::size_t{1} << kBucketBits && kFilterHashes == 2);
void bucketsOf(const unsigned char* t, std::size_t* out) {
    uint64_t z = (uint64_t{t[0]} << 16) | (uint64_t{t[1]} << 8) | t[2];
    z = (z ^ (z >> 30) ^ 0x9E3779B97F4A7C15ull) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    z ^= z >> 31;
    out[0] = static_cast<std::size_t>(z >> (64 - kBucketBits));
    out[1] = static_cast<std::size_t>(z & (kFilterBuckets - 1));
}

struct Layout {
    std::size_t blocks = 0;
    std::size_t words = 0;              // of a row; as many groups of block starts
    std::size_t groups = kHeaderBytes;  // offsets in the file
    std::size_t rows = 0;
    std::size_t rowBytes = 0;  // a row's words and its checksum
    std::size_t size = 0;

    explicit Layout(std::size_t blockCount) : blocks(blockCount) {
        words = (blocks + kWordBits - 1) / kWordBits;
        rows = groups + kGroupBytes * words;
        rowBytes = 8 * words + 8;
        size = rows + rowBytes * kFilterBuckets;
    }
};

// A pass over a mapped index lets go of the pages behind it about this often: the filter is made
// while the index is held only in the file's cache, not in the build's memory.
constexpr std::size_t kReleaseBytes = std::size_t{1} << 20;

// The block starts: a new block at the first record after kFilterBlockNameBytes name bytes,
// up to where a scan ends (the end mark or the end of the index), which comes last.
std::vector<uint32_t> cutBlocks(const IndexView& index) {
    std::vector<uint32_t> starts;
    RecordCursor cursor(index.data(), index.size());
    std::size_t inBlock = kFilterBlockNameBytes;
    std::size_t held = 0;  // the bytes before it are let go (releaseMappedPages)
    bool found = cursor.readAt(0);
    for (; found && !cursor.name().empty(); found = cursor.readNext()) {
        if (inBlock >= kFilterBlockNameBytes) {
            starts.push_back(static_cast<uint32_t>(cursor.position()));
            inBlock = 0;
            if (cursor.position() - held >= kReleaseBytes) {
                releaseMappedPages(index.data() + held, cursor.position() - held);
                held = cursor.position();
            }
        }
        inBlock += cursor.name().size();
    }
    starts.push_back(static_cast<uint32_t>(std::min(cursor.position(), index.size())));
    releaseMappedPages(index.data(), index.size());
    return starts;
}

// Fills the rows' words of the blocks from first (a multiple of kBlocksPerTask) on.
void fillRows(const IndexView& index, const std::vector<uint32_t>& starts, std::size_t first,
              const Layout& layout, unsigned char* rows) {
    const std::size_t blocks = starts.size() - 1;
    const std::size_t last = std::min(blocks, first + kBlocksPerTask);
    std::vector<uint64_t> bits(kWordBits * (kFilterBuckets / kWordBits));  // one word's blocks
    std::string key;
    for (std::size_t word = first; word < last; word += kWordBits) {
        std::fill(bits.begin(), bits.end(), 0);
        const std::size_t end = std::min(last, word + kWordBits);
        for (std::size_t block = word; block < end; ++block) {
            uint64_t* own = bits.data() + (block - word) * (kFilterBuckets / kWordBits);
            RecordCursor cursor(index.data(), index.size());
            for (bool found = cursor.readAt(starts[block]);
                 found && cursor.position() < starts[block + 1]; found = cursor.readNext()) {
                key.clear();
                appendLowerName(key, cursor.name());
                const auto* k = reinterpret_cast<const unsigned char*>(key.data());
                for (std::size_t i = 0; i + 3 <= key.size(); ++i) {
                    std::size_t b[kFilterHashes];
                    bucketsOf(k + i, b);
                    for (const std::size_t one : b)
                        own[one / kWordBits] |= uint64_t{1} << (one % kWordBits);
                }
            }
        }
        releaseMappedPages(index.data() + starts[word], starts[end] - starts[word]);
        // Turned around: bit (block - word) of each bucket's word.
        for (std::size_t b = 0; b < kFilterBuckets; ++b) {
            uint64_t w = 0;
            for (std::size_t j = 0; j < end - word; ++j)
                w |= ((bits[j * (kFilterBuckets / kWordBits) + b / kWordBits] >> (b % kWordBits)) &
                      1)
                     << j;
            store64(rows + b * layout.rowBytes + 8 * (word / kWordBits), w);
        }
    }
}

// Runs task(k) for k = 0, 1, ... count - 1 on up to threads threads (this one among them). The
// first exception a task throws (running out of memory) ends the others' work and is thrown here.
template <class Task>
void runTasks(std::size_t count, unsigned threads, Task task) {
    std::atomic<std::size_t> next{0};
    std::exception_ptr failure;
    std::mutex failureLock;
    const auto work = [&] {
        try {
            // fetch_add hands each k to exactly one thread, so the tasks need no lock as long as
            // they write to separate places.
            for (std::size_t k; (k = next.fetch_add(1)) < count;) task(k);
        } catch (...) {
            // Later fetch_add calls now return at least count, so the other threads stop after
            // their current task.
            next = count;
            const std::lock_guard<std::mutex> hold(failureLock);
            if (!failure) failure = std::current_exception();
        }
    };
    std::vector<std::thread> helpers;
    const std::size_t wanted = std::min<std::size_t>(threads > 0 ? threads : 1, count);
    try {
        // Reserved before the first thread starts, so that growing the vector cannot fail while
        // threads are running.
        helpers.reserve(wanted);
        for (std::size_t t = 1; t < wanted; ++t) helpers.emplace_back(work);
    } catch (const std::system_error&) {
        // Fewer threads: the tasks are shared among those there are.
    }
    work();
    // Joined before failure is read and before next and the lock go out of scope, as the helpers
    // use them all by reference.
    for (std::thread& t : helpers) t.join();
    if (failure) std::rethrow_exception(failure);
}

}  // namespace

std::string nameFilterPath(const std::string& indexPath) { return indexPath + ".filter"; }

std::string buildNameFilter(const IndexView& index, const FileIdentity& identity,
                            unsigned threads) {
    const std::vector<uint32_t> starts = cutBlocks(index);
    const Layout layout(starts.size() - 1);
    // The rows are made in the file's own bytes, each word once by the task of its blocks, so the
    // filter is held once while it is built.
    std::string file(layout.size, '\0');
    auto* out = reinterpret_cast<unsigned char*>(file.data());
    const std::size_t tasks = (layout.blocks + kBlocksPerTask - 1) / kBlocksPerTask;
    runTasks(tasks, threads, [&](std::size_t k) {
        fillRows(index, starts, k * kBlocksPerTask, layout, out + layout.rows);
    });

    std::memcpy(out, kMagic, sizeof kMagic);
    store32(out + 8, kFilterBuckets);
    store32(out + 12, static_cast<uint32_t>(layout.blocks));
    store64(out + 16, identity.device);
    store64(out + 24, identity.inode);
    store64(out + 32, identity.size);
    store64(out + 40, static_cast<uint64_t>(identity.modifiedSeconds));
    store64(out + 48, static_cast<uint64_t>(identity.modifiedNanoseconds));
    store64(out + 56, static_cast<uint64_t>(identity.changedSeconds));
    store64(out + 64, static_cast<uint64_t>(identity.changedNanoseconds));
    store64(out + kChecksumAt, checksum(out, kChecksumAt));
    for (std::size_t g = 0; g < layout.words; ++g) {
        unsigned char* group = out + layout.groups + kGroupBytes * g;
        const std::size_t last = std::min(layout.blocks, kWordBits * (g + 1));
        for (std::size_t k = kWordBits * g; k <= last; ++k)
            store32(group + 4 * (k - kWordBits * g), starts[k]);
        store64(group + kGroupBytes - 8, checksum(group, kGroupBytes - 8, g));
    }
    for (std::size_t b = 0; b < kFilterBuckets; ++b) {
        unsigned char* row = out + layout.rows + layout.rowBytes * b;
        store64(row + layout.rowBytes - 8, checksum(row, layout.rowBytes - 8, b));
    }
    return file;
}

namespace {

// Reads size bytes at offset; false when the file holds fewer or cannot be read.
bool readAt(int fd, uint64_t offset, unsigned char* out, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::pread(fd, out, size, static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        out += n;
        offset += static_cast<uint64_t>(n);
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

std::unique_ptr<NameFilter> NameFilter::open(const std::string& path, const FileIdentity& index) {
    UniqueFd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (!file.valid()) return nullptr;
    const int fd = file.get();
    const auto unusable = [] { return nullptr; };
    // Only the header: a search reads the rows and block starts it needs, each checked then.
    struct stat st {};
    unsigned char header[kHeaderBytes];
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) ||
        static_cast<uint64_t>(st.st_size) < kHeaderBytes || !readAt(fd, 0, header, kHeaderBytes))
        return unusable();
    if (std::memcmp(header, kMagic, sizeof kMagic) != 0 || load32(header + 8) != kFilterBuckets ||
        checksum(header, kChecksumAt) != load64(header + kChecksumAt))
        return unusable();
    const FileIdentity made{load64(header + 16),
                            load64(header + 24),
                            load64(header + 32),
                            static_cast<int64_t>(load64(header + 40)),
                            static_cast<int64_t>(load64(header + 48)),
                            static_cast<int64_t>(load64(header + 56)),
                            static_cast<int64_t>(load64(header + 64))};
    if (!(made == index)) return unusable();
    const std::size_t blocks = load32(header + 12);
    if (Layout(blocks).size != static_cast<uint64_t>(st.st_size)) return unusable();
    return std::unique_ptr<NameFilter>(new NameFilter(std::move(file), blocks, index.size));
}

NameFilter::NameFilter(UniqueFd fd, std::size_t blocks, uint64_t indexSize)
    : m_fd(std::move(fd)),
      m_blocks(blocks),
      m_words(Layout(blocks).words),
      m_indexSize(indexSize) {}

NameFilter::~NameFilter() = default;

std::optional<std::vector<uint64_t>> NameFilter::passingBlocks(
    const std::vector<std::string_view>& needles) const {
    const Layout layout(m_blocks);
    // The rows of the needles' trigrams, each read once and checked against its checksum.
    std::vector<std::size_t> buckets;
    for (const std::string_view needle : needles) {
        const auto* n = reinterpret_cast<const unsigned char*>(needle.data());
        for (std::size_t i = 0; i + 3 <= needle.size(); ++i) {
            std::size_t b[kFilterHashes];
            bucketsOf(n + i, b);
            for (const std::size_t one : b)
                if (std::find(buckets.begin(), buckets.end(), one) == buckets.end())
                    buckets.push_back(one);
        }
    }
    if (buckets.empty()) return std::nullopt;
    std::vector<unsigned char> row(layout.rowBytes);
    std::vector<uint64_t> all(m_words, ~uint64_t{0});
    for (const std::size_t b : buckets) {
        if (!readAt(m_fd.get(), layout.rows + layout.rowBytes * b, row.data(), row.size()) ||
            checksum(row.data(), row.size() - 8, b) != load64(row.data() + row.size() - 8))
            return std::nullopt;
        uint64_t any = 0;
        for (std::size_t w = 0; w < m_words; ++w) any |= all[w] &= load64(row.data() + 8 * w);
        // No block left: the other rows cannot bring one back.
        if (any == 0) break;
    }
    // No bits past the last block.
    if (m_blocks % kWordBits != 0) all.back() &= (uint64_t{1} << (m_blocks % kWordBits)) - 1;
    return all;
}

namespace {

// Groups of block starts read at most this many at a time.
constexpr std::size_t kGroupsPerRead = 16;

}  // namespace

template <class Visit>
bool NameFilter::forEachBlock(const std::vector<uint64_t>& bits, Visit visit) const {
    const Layout layout(m_blocks);
    unsigned char groups[kGroupsPerRead * kGroupBytes];
    std::size_t inBuffer = 0;  // groups in the buffer, from the group first on
    std::size_t first = 0;
    uint32_t after = 0;  // where the last block visited ends: no later block starts before it
    for (std::size_t w = 0; w < bits.size(); ++w) {
        if (bits[w] == 0) continue;
        if (w >= first + inBuffer) {
            // This word's group and the following ones of a run of words with blocks set.
            first = w;
            inBuffer = 1;
            while (inBuffer < kGroupsPerRead && first + inBuffer < bits.size() &&
                   bits[first + inBuffer] != 0)
                ++inBuffer;
            if (!readAt(m_fd.get(), layout.groups + kGroupBytes * first, groups,
                        kGroupBytes * inBuffer))
                return false;
        }
        const unsigned char* group = groups + kGroupBytes * (w - first);
        if (checksum(group, kGroupBytes - 8, w) != load64(group + kGroupBytes - 8)) return false;
        // Starts that rise, from 0 in the first group, and stay inside the index.
        const std::size_t count = std::min(m_blocks - kWordBits * w, kWordBits);
        uint32_t start[kGroupStarts];
        for (std::size_t k = 0; k <= count; ++k) {
            start[k] = load32(group + 4 * k);
            if ((k > 0 && start[k] < start[k - 1]) || start[k] > m_indexSize) return false;
        }
        if ((w == 0 && start[0] != 0) || start[0] < after) return false;
        for (uint64_t word = bits[w]; word != 0; word &= word - 1) {
            const auto k = static_cast<std::size_t>(__builtin_ctzll(word));
            after = start[k + 1];
            if (!visit(start[k], start[k + 1])) return true;
        }
    }
    return true;
}

namespace {

// Passing blocks at most this far apart are read in one go (a read costs about as much as
// copying this many bytes more), up to this many bytes a read: the buffer stays small, its
// pages few.
constexpr std::size_t kReadGap = 8192;
constexpr std::size_t kReadBytes = std::size_t{64} << 10;

}  // namespace

std::optional<std::vector<ScanRange>> NameFilter::rangesFor(
    const std::vector<std::string_view>& needles) const {
    const std::optional<std::vector<uint64_t>> bits = passingBlocks(needles);
    if (!bits) return std::nullopt;
    // The blocks that hold every trigram, a run of them as one range.
    std::vector<ScanRange> ranges;
    const bool read = forEachBlock(*bits, [&](std::size_t begin, std::size_t end) {
        if (!ranges.empty() && ranges.back().end == begin)
            ranges.back().end = end;
        else
            ranges.push_back(ScanRange{begin, end});
        return true;
    });
    if (!read) return std::nullopt;
    return ranges;
}

bool NameFilter::findHitsReading(const IndexReader& read, std::string_view needle,
                                 HitList& hits) const {
    const std::optional<std::vector<uint64_t>> bits = passingBlocks({needle});
    if (!bits) return false;
    HitList found;
    std::vector<unsigned char> buffer;
    std::vector<ScanRange> inBuffer;  // the passing blocks of one read, from the buffer's start
    std::size_t from = 0;             // where the buffer's bytes are in the file
    bool failed = false;
    const auto scanBuffer = [&] {
        if (inBuffer.empty() || found.stopped || failed) return;
        const std::size_t size = inBuffer.back().end;
        if (buffer.size() < size) buffer.resize(size);
        if (!read(from, buffer.data(), size)) {
            failed = true;
            return;
        }
        const std::size_t before = found.count;
        findHitsInRanges(IndexView(buffer.data(), size), needle, found, inBuffer.data(),
                         inBuffer.size());
        for (std::size_t i = before; i < found.count; ++i) found.positions[i] += from;
        inBuffer.clear();
    };
    const bool told = forEachBlock(*bits, [&](std::size_t begin, std::size_t end) {
        if (!inBuffer.empty() && begin - (from + inBuffer.back().end) <= kReadGap &&
            end - from <= kReadBytes) {
            if (from + inBuffer.back().end == begin)
                inBuffer.back().end = end - from;
            else
                inBuffer.push_back(ScanRange{begin - from, end - from});
            return true;
        }
        scanBuffer();
        from = begin;
        inBuffer.assign(1, ScanRange{0, end - begin});
        return !found.stopped && !failed;
    });
    if (!told) return false;
    scanBuffer();
    if (failed) return false;
    hits = found;
    return true;
}

bool NameFilter::findHits(const IndexView& index, std::string_view needle, HitList& hits) const {
    const std::optional<std::vector<ScanRange>> ranges = rangesFor({needle});
    // hits is still untouched here, and scanIndex falls back to the full scan.
    if (!ranges) return false;
    hits.count = 0;
    hits.stopped = false;
    findHitsInRanges(index, needle, hits, ranges->data(), ranges->size());
    return true;
}

}  // namespace kavro
