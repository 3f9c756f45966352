#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "FileIdentity.h"
#include "IndexView.h"
#include "NameScan.h"
#include "posix/UniqueFd.h"

namespace kavro {

// A file beside the index that lets a search skip the parts of the index where the needle cannot
// be. The records, from the first up to where a scan of the index ends, are cut into blocks of
// about kFilterBlockNameBytes name bytes. For each block the filter keeps which trigrams (three
// bytes in a row) its name keys hold, each trigram hashed to kFilterHashes of kFilterBuckets
// buckets: a needle of three bytes or more can match only in a block that holds each of its
// trigrams, so only in a block whose bits are set in every bucket of every one of them. The filter
// is stored bucket by bucket, a bit per block, so a search reads only the rows of the needle's
// trigrams. It names the index it was made for (FileIdentity); for any other it is not used.
//
// File layout, little endian:
//   header      "KAVROFL4", u32 buckets, u32 blocks, the index's identity (u64 device, inode,
//               size, i64 modification seconds, nanoseconds, change seconds, nanoseconds), u64
//               checksum of the header before it
//   groups      words = (blocks + 63) / 64 groups, group g: u32 x 65, the starts of blocks 64 g
//               to 64 g + 64 (block k holds the records from start k up to start k + 1; the last
//               start is where a scan of the index ends; zeros past it), u32 0, u64 checksum
//   rows        buckets rows: words u64 (bit k: block k holds a trigram hashed to that bucket),
//               u64 checksum
// A search reads the header, the rows of its trigrams and the groups of the blocks that pass,
// each checked against its checksum, and nothing else: what it reads does not grow with the index
// beyond the rows, a bit per block.
// A random-named tree holds about 1,300 to 2,100 distinct trigrams per block: with two of 16,384
// buckets per trigram, a block passes a needle's trigram it does not hold by collision about once
// in 45 to once in 20 (with 8,192 buckets once in 13 to once in 6, which made a search of one
// trigram read a sixth of a large index).
inline constexpr std::size_t kFilterBuckets = 16384;
inline constexpr std::size_t kFilterHashes = 2;
inline constexpr std::size_t kFilterBlockNameBytes = 2048;
// Below this size an index is scanned whole in less time than the filter takes to open.
inline constexpr std::size_t kFilterSmallestIndex = std::size_t{1} << 20;

// The filter's file for the index at indexPath.
std::string nameFilterPath(const std::string& indexPath);

// The bytes of the filter of index (whose file has the identity given), made on up to threads
// threads.
std::string buildNameFilter(const IndexView& index, const FileIdentity& identity, unsigned threads);

// The filter keeps its file open and reads the rows a search needs with pread, checking each
// against its checksum: a filter file cut short or written over while it is open costs the
// search its speed (it reads the whole index), never a wrong answer or the process.
class NameFilter final {
  public:
    // The filter at path when it is whole and made for the index of that identity; none when it
    // is missing, of another format, damaged in its header or another index's (a search then
    // reads the whole index; the next build writes it anew).
    static std::unique_ptr<NameFilter> open(const std::string& path, const FileIdentity& index);
    ~NameFilter();
    NameFilter(const NameFilter&) = delete;
    NameFilter& operator=(const NameFilter&) = delete;

    // What findHits finds, scanning only the blocks that may hold the needle; false, with hits
    // unset, when the filter cannot tell (a needle under three bytes, a damaged row or block
    // start).
    bool findHits(const IndexView& index, std::string_view needle, HitList& hits) const;

    // Reads size bytes of the index file at offset into out; false when it cannot (the file is
    // shorter now, or a read fails).
    using IndexReader =
        std::function<bool(std::size_t offset, unsigned char* out, std::size_t size)>;
    // The same, but the blocks are read with read into one buffer and scanned there, near blocks
    // in one read: a one-shot search of a mapped index would spend more on the page faults of
    // the blocks it touches than on their scan. False, with hits unset, when the filter cannot
    // tell or a read fails (the caller scans the mapping, which tells what went wrong).
    bool findHitsReading(const IndexReader& read, std::string_view needle, HitList& hits) const;

    // The ranges of records, in file order, that may hold a name key with every one of needles
    // in it: the blocks holding each trigram of each needle (runs of blocks joined). None when
    // the filter cannot tell: no needle has three bytes, or a row or block start is damaged.
    std::optional<std::vector<ScanRange>> rangesFor(
        const std::vector<std::string_view>& needles) const;

  private:
    // The words of the blocks that may hold every needle (bit k: block k), as for rangesFor.
    std::optional<std::vector<uint64_t>> passingBlocks(
        const std::vector<std::string_view>& needles) const;
    // Calls visit(begin, end) with the records of every block whose bit is set, in order, until
    // it returns false; false when the block starts cannot be read or are damaged.
    template <class Visit>
    bool forEachBlock(const std::vector<uint64_t>& bits, Visit visit) const;

    NameFilter(UniqueFd fd, std::size_t blocks, uint64_t indexSize);

    UniqueFd m_fd;
    std::size_t m_blocks;
    std::size_t m_words;
    uint64_t m_indexSize;  // no block starts past it
};

}  // namespace kavro
