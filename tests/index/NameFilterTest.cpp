#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "FullDisk.h"
#include "TempDir.h"
#include "index/BuildHooks.h"
#include "index/FileMapping.h"
#include "index/IndexBuilder.h"
#include "index/IndexError.h"
#include "index/IndexFile.h"
#include "index/IndexSearch.h"
#include "index/MappedIndex.h"
#include "index/NameFilter.h"
#include "index/NameKey.h"
#include "index/NameScan.h"

// The name filter against the plain scan: a search through the filter must report the same
// records, exact flags and stop as a scan of the whole index, or decline; a damaged filter, or
// one made for another index, must never give a different answer.
namespace kavro {
namespace {

using test::childStatus;
using test::endedBySignal;
using test::folderEntries;
using test::FullDisk;
using test::openDescriptors;
using test::readBytes;
using test::TempDir;
using test::writeBytes;

std::vector<std::size_t> positionsOf(const HitList& h) {
    return std::vector<std::size_t>(h.positions, h.positions + h.count);
}
std::vector<bool> exactOf(const HitList& h) {
    return std::vector<bool>(h.exact, h.exact + h.count);
}
bool sameHits(const HitList& a, const HitList& b) {
    return positionsOf(a) == positionsOf(b) && exactOf(a) == exactOf(b) && a.stopped == b.stopped;
}

// The needle for a failure message, bytes outside printable ASCII as \xNN.
std::string shown(const std::string& needle) {
    std::string out = "needle '";
    for (const char c : needle) {
        const auto b = static_cast<unsigned char>(c);
        if (b >= 0x20 && b < 0x7F) {
            out.push_back(c);
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", b);
            out += hex;
        }
    }
    return out + "'";
}

// Searches needle through the filter and by the plain scan, and runs the program's search with
// and without the filter; all must agree. Returns the plain result.
HitList expectFilterAgrees(const NameFilter& filter, const IndexView& view,
                           const std::string& needle) {
    SCOPED_TRACE(shown(needle));
    HitList plain;
    plainFindHits(view, needle, plain);
    HitList filtered;
    EXPECT_TRUE(filter.findHits(view, needle, filtered));
    EXPECT_EQ(positionsOf(filtered), positionsOf(plain));
    EXPECT_EQ(exactOf(filtered), exactOf(plain));
    EXPECT_EQ(filtered.stopped, plain.stopped);
    // The same blocks read into a buffer instead of through the view.
    HitList read;
    EXPECT_TRUE(filter.findHitsReading(
        [&view](std::size_t offset, unsigned char* out, std::size_t size) {
            if (offset > view.size() || size > view.size() - offset) return false;
            std::memcpy(out, view.data() + offset, size);
            return true;
        },
        needle, read));
    EXPECT_TRUE(sameHits(read, plain));
    for (const bool full : {false, true}) {
        const ScanOutcome with = scanIndex(view, needle, full, &filter);
        const ScanOutcome without = scanIndex(view, needle, full);
        EXPECT_EQ(with.code, without.code);
        EXPECT_EQ(with.paths, without.paths);
    }
    return plain;
}

// An index file in a temporary folder with the filter made for it beside it, opened as the
// program opens a filter: only when it names this very file. The index is mapped as it is, whole
// or not, since the filter must give the plain scan's answer on any bytes.
class FilteredIndex final {
  public:
    explicit FilteredIndex(const std::string& bytes, unsigned threads = 1)
        : m_path(m_dir.file("Kavro.dat")) {
        writeBytes(m_path, bytes);
        const int fd = ::open(m_path.c_str(), O_RDONLY | O_CLOEXEC);
        struct stat st {};
        if (fd < 0 || ::fstat(fd, &st) != 0) throw std::runtime_error("cannot open " + m_path);
        m_identity = FileIdentity::of(st);
        m_mapping = std::make_unique<FileMapping>(fd, bytes.size());
        ::close(fd);
        m_filterBytes = buildNameFilter(view(), m_identity, threads);
        writeBytes(filterPath(), m_filterBytes);
        m_filter = NameFilter::open(filterPath(), m_identity);
    }

    const std::string& path() const { return m_path; }
    std::string filterPath() const { return nameFilterPath(m_path); }
    const std::string& filterBytes() const { return m_filterBytes; }
    IndexView view() const { return IndexView(m_mapping->data(), m_mapping->size()); }
    const FileIdentity& identity() const { return m_identity; }
    const NameFilter* filter() const { return m_filter.get(); }

  private:
    TempDir m_dir;
    std::string m_path;
    std::string m_filterBytes;
    FileIdentity m_identity;
    std::unique_ptr<FileMapping> m_mapping;
    std::unique_ptr<NameFilter> m_filter;
};

// Names from pieces that fold in every way the lower-casing knows: ASCII letters of both cases,
// the Kelvin sign (lowers to k), the dotted capital I (lowers to i), Latin and Cyrillic letters
// of both cases, bytes that are not UTF-8 and lone lead bytes.
const std::vector<std::string> kPieces = {
    "a",        "b",        "e",        "i",        "I",        "k",    "K",    "s",
    "z",        "Z",        "-",        " ",        "ki",       "IK",   "es",   "\xE2\x84\xAA",
    "\xC4\xB0", "\xC3\xA9", "\xC3\x89", "\xD0\x96", "\xD0\xB6", "\xFF", "\xC3", "\xE2\x84",
    "\xD0"};

std::string randomCase(std::mt19937_64& random, std::string word) {
    for (char& c : word)
        if (random() % 2) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return word;
}

// Words planted among the random names, with the needle that finds them: one in more than 100
// records spread over every block (the 100th-hit stop falls blocks after the first hit), one in
// exactly 100 records and one in 99 (the stop and the last hit before it), and words whose
// names reach their key only by folding a character outside ASCII.
struct Planted {
    std::string needle;
    std::size_t every;  // planted in record r when (r + place in the list) % every == 0,
    std::size_t most;   // at most this many times
};
const std::vector<Planted> kPlanted = {
    {"hundreds", 17, SIZE_MAX}, {"marker", 23, 100},
    {"ninety", 19, 99},         {"kelvin", 97, SIZE_MAX},
    {"istanbul", 89, SIZE_MAX}, {"\xD0\xB6\xD1\x83\xD0\xBA", 53, SIZE_MAX}};

// The name of planted word p: mixed case, and for some words a form that folds to it.
std::string plantedForm(std::mt19937_64& random, std::size_t p) {
    const std::string& word = kPlanted[p].needle;
    if (word == "kelvin" && random() % 2) return "\xE2\x84\xAA" + randomCase(random, "elvin");
    if (word == "istanbul" && random() % 2) return "\xC4\xB0" + randomCase(random, "stanbul");
    if (word[0] == '\xD0') return random() % 2 ? "\xD0\x96\xD0\xA3\xD0\x9A" : word;  // ЖУК
    return randomCase(random, word);
}

struct RandomIndex {
    std::string bytes;
    std::vector<std::string> names;
    std::size_t nameBytes = 0;
};

// A tree in the order a build writes it: each record's parent is the record before it or one of
// that record's ancestors.
RandomIndex randomIndex(std::mt19937_64& random, std::size_t records) {
    RandomIndex index;
    std::vector<int32_t> chain{0};  // from the root to the record written last
    appendRecord(index.bytes, "C:\\", -1);
    std::vector<std::size_t> planted(kPlanted.size(), 0);
    for (std::size_t r = 0; r < records; ++r) {
        std::vector<std::string> parts(1 + random() % 12);
        for (std::string& part : parts) part = kPieces[random() % kPieces.size()];
        // Planted between pieces, never inside another planted word: the counts stay exact.
        for (std::size_t p = 0; p < kPlanted.size(); ++p) {
            if ((r + p) % kPlanted[p].every != 0 || planted[p] == kPlanted[p].most) continue;
            ++planted[p];
            parts.insert(parts.begin() + static_cast<std::ptrdiff_t>(random() % (parts.size() + 1)),
                         plantedForm(random, p));
        }
        std::string name;
        for (const std::string& part : parts) name += part;
        if (r == 0 || r + 1 == records) name += "Edge";  // the first and the last name
        chain.resize(1 + random() % chain.size());
        const int32_t position = static_cast<int32_t>(index.bytes.size());
        appendRecord(index.bytes, name, chain.back());
        chain.push_back(position);
        index.names.push_back(name);
        index.nameBytes += name.size();
    }
    return index;
}

// Needles for an index: the planted words, words of no name (ASCII and not), the root's name,
// and byte ranges of random names' keys (starting and ending anywhere, inside characters too).
std::vector<std::string> needlesFor(std::mt19937_64& random, const RandomIndex& index,
                                    std::size_t fromNames, std::size_t shortest = 3) {
    std::vector<std::string> needles = {"edge",
                                        "c:\\",
                                        "qqq",
                                        "xyzzy",
                                        "\xE2\x84\xAA"
                                        "el",
                                        "\xC4\xB0st",
                                        "\xD0\x96\xD0\xA3\xD0\x9A",
                                        "\xC3\xA9"
                                        "k",
                                        "k\xFF"
                                        "a"};
    for (const Planted& p : kPlanted) needles.push_back(p.needle);
    while (fromNames > 0) {
        const std::string key = lowerName(index.names[random() % index.names.size()]);
        if (key.size() < shortest) continue;
        const std::size_t from = random() % (key.size() - shortest + 1);
        const std::size_t length =
            shortest + random() % std::min<std::size_t>(10, key.size() - from - shortest + 1);
        needles.push_back(key.substr(from, length));
        --fromNames;
    }
    return needles;
}

TEST(NameFilterTest, RandomIndexesFindWhatThePlainScanFinds) {
    std::mt19937_64 random(20261221);
    // About 15, 30 and 90 blocks: the last has more blocks than one word of a row holds.
    for (const std::size_t records : {2500u, 5000u, 15000u}) {
        SCOPED_TRACE(std::to_string(records) + " records");
        const RandomIndex index = randomIndex(random, records);
        if (records == 15000u) {
            ASSERT_GT(index.nameBytes, 70 * kFilterBlockNameBytes);
        }
        const FilteredIndex filtered(index.bytes);
        ASSERT_NE(filtered.filter(), nullptr);
        const NameFilter& filter = *filtered.filter();
        const IndexView view = filtered.view();

        std::size_t hitting = 0;
        for (const std::string& needle : needlesFor(random, index, 40)) {
            const HitList plain = expectFilterAgrees(filter, view, needle);
            hitting += plain.count > 0 ? 1 : 0;
        }
        EXPECT_GT(hitting, 40u);
        // The fixture holds what it is meant to: hits from the first to the last record, the stop
        // after the 100th hit, exactly 100 hits (stopped), 99 (not), words found only by folding.
        HitList h;
        plainFindHits(view, "edge", h);
        EXPECT_EQ(h.count, 2u);
        plainFindHits(view, "hundreds", h);
        EXPECT_TRUE(h.stopped);
        plainFindHits(view, "marker", h);
        EXPECT_EQ(h.count, 100u);
        EXPECT_TRUE(h.stopped);
        plainFindHits(view, "ninety", h);
        EXPECT_EQ(h.count, 99u);
        EXPECT_FALSE(h.stopped);
        findHits(view,
                 "\xE2\x84\xAA"
                 "el",
                 h);
        EXPECT_EQ(h.count, 0u);  // a capital in the needle is in no key

        // Needles under three bytes have no trigram: the filter cannot tell.
        for (const std::string needle : {"", "k", "ki", "\xC3\xA9", "\xFF"}) {
            SCOPED_TRACE(shown(needle));
            HitList hits;
            EXPECT_FALSE(filter.findHits(view, needle, hits));
        }
    }
}

// Names of random letters and digits, about 1,600 distinct trigrams per block, as many as a tree
// of random names holds, and one name with a trigram of no other: the filter passes that
// trigram's block and, by collision, about one block in thirty (with half the buckets one in ten,
// a single hash of the trigram one in three), and finds the one name.
TEST(NameFilterTest, ATrigramOfOneBlockPassesFewOthers) {
    std::mt19937_64 random(20261225);
    const std::string letters = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::string bytes;
    appendRecord(bytes, "C:\\", -1);
    for (std::size_t r = 0; r < 60000; ++r) {
        std::string name(4 + random() % 16, ' ');
        for (char& c : name) c = letters[random() % letters.size()];
        if (r == 31000) name += "_._";
        appendRecord(bytes, name, 0);
    }
    const FilteredIndex filtered(bytes);
    ASSERT_NE(filtered.filter(), nullptr);
    const std::optional<std::vector<ScanRange>> ranges = filtered.filter()->rangesFor({"_._"});
    ASSERT_TRUE(ranges.has_value());
    std::size_t passed = 0;
    for (const ScanRange& range : *ranges) passed += range.end - range.begin;
    EXPECT_GT(passed, 0u);
    EXPECT_LT(passed, bytes.size() / 16);
    EXPECT_EQ(expectFilterAgrees(*filtered.filter(), filtered.view(), "_._").count, 1u);
}

// More blocks than one thread takes at a time: the filter is the same on any number of threads,
// and the searches through it cross the threads' shares of the rows.
TEST(NameFilterTest, ThreadsShareTheBlocksAndWriteTheSameFilter) {
    std::mt19937_64 random(20261222);
    const RandomIndex index = randomIndex(random, 260000);
    ASSERT_GT(index.nameBytes, 1100 * kFilterBlockNameBytes);
    const FilteredIndex filtered(index.bytes, 1);
    for (const unsigned threads : {2u, 3u, 6u}) {
        SCOPED_TRACE(std::to_string(threads) + " threads");
        EXPECT_TRUE(buildNameFilter(filtered.view(), filtered.identity(), threads) ==
                    filtered.filterBytes());
    }
    ASSERT_NE(filtered.filter(), nullptr);
    for (const std::string& needle : needlesFor(random, index, 8))
        expectFilterAgrees(*filtered.filter(), filtered.view(), needle);
}

// Records of an index after its end mark (a record with an empty name) are never found, whether
// or not blocks after the mark hold the needle; an index cut inside its last name is read as far
// as it goes. The needle is in the first few records and in some after the mark only, so that the
// blocks around the mark hold none of it.
TEST(NameFilterTest, NothingPastTheEndMark) {
    const auto records = [](std::string& out, int from, int count) {
        for (int i = from; i < from + count; ++i) {
            const bool rare = i < 10 || (i >= 1500 && i < 1510);
            appendRecord(out, (rare ? "xRAREx" : "name") + std::to_string(i), 0);
        }
    };
    const std::string endMark("\0\0\0\0\0\0", 6);
    struct Case {
        const char* what;
        std::string bytes;
        std::size_t rare;  // hits of "rare"
        std::size_t last;  // hits of "name1999", the last record of the second run
    };
    std::vector<Case> cases;
    {
        std::string bytes;
        appendRecord(bytes, "C:\\", -1);
        records(bytes, 0, 1000);
        bytes += endMark;
        records(bytes, 1000, 1000);
        cases.push_back({"end mark after some blocks", bytes, 10, 0});
    }
    {
        std::string bytes = endMark;
        records(bytes, 1000, 1000);
        cases.push_back({"end mark first", bytes, 0, 0});
    }
    {
        std::string bytes;
        appendRecord(bytes, "C:\\", -1);
        records(bytes, 0, 1000);
        const std::size_t at = bytes.size();
        appendRecord(bytes, "zzz", 0);
        bytes[at + kRecordHeaderBytes - 1] = 0;  // keeps its length, but the name reads as empty
        records(bytes, 1000, 1000);
        cases.push_back({"name with a zero length prefix", bytes, 10, 0});
    }
    {
        std::string bytes;
        appendRecord(bytes, "C:\\", -1);
        records(bytes, 1000, 1000);
        bytes += endMark;
        cases.push_back({"end mark last", bytes, 10, 1});
    }
    {
        std::string bytes;
        appendRecord(bytes, "C:\\", -1);
        records(bytes, 1000, 1000);
        appendRecord(bytes, "cut-rarexyz", 0);
        bytes.resize(bytes.size() - 3);  // the file ends inside the name: "cut-rare"
        cases.push_back({"file cut inside the last name", bytes, 11, 1});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const FilteredIndex filtered(c.bytes);
        ASSERT_NE(filtered.filter(), nullptr);
        EXPECT_EQ(expectFilterAgrees(*filtered.filter(), filtered.view(), "rare").count, c.rare);
        EXPECT_EQ(expectFilterAgrees(*filtered.filter(), filtered.view(), "name1999").count,
                  c.last);
    }
}

// The documented layout, read back: the header's block count and the extents of its parts.
constexpr std::size_t kHeaderBytes = 80;
std::size_t blocksOf(const std::string& filter) {
    const auto* p = reinterpret_cast<const unsigned char*>(filter.data()) + 12;
    return uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}

// Single changed bytes all over a filter file. The header is checked when the filter is opened:
// any bit changed there refuses it. A row, a group of block starts or their checksums are checked
// when a search reads them, and the search then declines: a row's first byte turned around clears
// the bits of blocks the needle is in, which without the check would lose hits, and a start turned
// around would scan from inside a record. No change may alter a result.
TEST(NameFilterTest, DamagedFilterNeverGivesAWrongAnswer) {
    std::mt19937_64 random(20261223);
    const RandomIndex index = randomIndex(random, 1200);
    const FilteredIndex filtered(index.bytes);
    ASSERT_NE(filtered.filter(), nullptr);
    const IndexView view = filtered.view();
    const std::string& good = filtered.filterBytes();
    const std::size_t blocks = blocksOf(good);
    const std::size_t words = (blocks + 63) / 64;
    const std::size_t groupBytes = 4 * 65 + 4 + 8;
    const std::size_t rowBytes = 8 * words + 8;
    const std::size_t rowsAt = kHeaderBytes + groupBytes * words;
    ASSERT_GT(blocks, 4u);
    ASSERT_EQ(good.size(), rowsAt + rowBytes * kFilterBuckets);

    // Many needles, each in few blocks (a search through a whole index is slow in a debug build),
    // so that many rows are read.
    const std::vector<std::string> needles = needlesFor(random, index, 24, 6);
    std::vector<HitList> plain(needles.size());
    for (std::size_t n = 0; n < needles.size(); ++n) plainFindHits(view, needles[n], plain[n]);

    const std::string path = filtered.filterPath();
    const auto damaged = [&](std::size_t offset, unsigned char change) {
        std::string bytes = good;
        bytes[offset] = static_cast<char>(bytes[offset] ^ change);
        writeBytes(path, bytes);
        return NameFilter::open(path, filtered.identity());
    };
    for (std::size_t offset = 0; offset < kHeaderBytes; ++offset) {
        for (int bit = 0; bit < 8; ++bit)
            EXPECT_EQ(damaged(offset, static_cast<unsigned char>(1 << bit)), nullptr)
                << "byte " << offset << " bit " << bit;
    }

    // Every third byte of the groups of block starts (the starts, the end, the pad, the checksum),
    // and in every sixth row a byte of its first words or of its checksum.
    std::vector<std::size_t> offsets;
    for (std::size_t offset = kHeaderBytes; offset < rowsAt; offset += 3) offsets.push_back(offset);
    for (std::size_t b = 0, k = 0; b < kFilterBuckets; b += 6, ++k) {
        offsets.push_back(rowsAt + rowBytes * b + rowBytes - 8 + k % 8);  // the row's checksum
        offsets.push_back(rowsAt + rowBytes * b + k % 2);  // blocks 0-7 or 8-15 of the row
    }
    std::size_t declined = 0;
    for (const std::size_t offset : offsets) {
        const std::unique_ptr<NameFilter> filter = damaged(offset, 0xFF);
        ASSERT_NE(filter, nullptr) << "byte " << offset;
        for (std::size_t n = 0; n < needles.size(); ++n) {
            HitList hits;
            if (!filter->findHits(view, needles[n], hits)) {
                ++declined;
                continue;
            }
            EXPECT_TRUE(sameHits(hits, plain[n])) << "byte " << offset << ", " << shown(needles[n]);
        }
    }
    EXPECT_GT(declined, 100u);  // the changes did reach rows and starts that searches read

    writeBytes(path, good);
    EXPECT_NE(NameFilter::open(path, filtered.identity()), nullptr);
}

// A filter is used only for the index it was made for, and only whole.
TEST(NameFilterTest, FilterOfAnotherIndexOrCutShortIsRefused) {
    std::mt19937_64 random(20261224);
    const RandomIndex index = randomIndex(random, 1500);
    const FilteredIndex filtered(index.bytes);
    ASSERT_NE(filtered.filter(), nullptr);
    const std::string path = filtered.filterPath();
    const FileIdentity made = filtered.identity();

    std::vector<FileIdentity> others(7, made);
    others[0].device += 1;
    others[1].inode += 1;
    others[2].size -= 1;
    others[3].modifiedSeconds += 1;
    others[4].modifiedNanoseconds += 1;
    others[5].changedSeconds += 1;
    others[6].changedNanoseconds += 1;
    for (const FileIdentity& other : others) EXPECT_EQ(NameFilter::open(path, other), nullptr);

    const std::string good = filtered.filterBytes();
    for (const std::size_t size :
         {std::size_t{0}, kHeaderBytes - 1, kHeaderBytes, good.size() - 1}) {
        SCOPED_TRACE("cut to " + std::to_string(size));
        writeBytes(path, good.substr(0, size));
        EXPECT_EQ(NameFilter::open(path, made), nullptr);
    }
    writeBytes(path, good + std::string(1, '\0'));
    EXPECT_EQ(NameFilter::open(path, made), nullptr) << "a byte too many";
    ::unlink(path.c_str());
    EXPECT_EQ(NameFilter::open(path, made), nullptr) << "no file";
    writeBytes(path, good);
    EXPECT_NE(NameFilter::open(path, made), nullptr);

    // The index file touched, or replaced by another of the same size: the filter no longer fits.
    const timespec times[2] = {{0, UTIME_OMIT}, {12345, 678}};
    ASSERT_EQ(::utimensat(AT_FDCWD, filtered.path().c_str(), times, 0), 0);
    EXPECT_EQ(MappedIndex(filtered.path()).filter(), nullptr);
    const std::string replacement = filtered.path() + ".other";
    writeBytes(replacement, index.bytes);
    ASSERT_EQ(::rename(replacement.c_str(), filtered.path().c_str()), 0);
    EXPECT_EQ(MappedIndex(filtered.path()).filter(), nullptr);
}

// Builds of a small tree with the filter's threshold moved.
class NameFilterBuildTest : public ::testing::Test {
  protected:
    void SetUp() override {
        m_tree = m_dir.file("tree");
        m_data = m_dir.file("data");
        ASSERT_EQ(::mkdir(m_tree.c_str(), 0755), 0);
        ASSERT_EQ(::mkdir(m_data.c_str(), 0755), 0);
        m_index = m_data + "/Kavro.dat";
        m_filter = nameFilterPath(m_index);
    }

    // count folders named from a few words, folding ones among them, a few levels deep.
    void addFolders(const std::string& word, int count) {
        const char* const forms[] = {"Project-",
                                     "\xE2\x84\xAA"
                                     "elvin ",
                                     "\xC3\x89t\xC3\xA9-", "\xD0\x96\xD0\xA3\xD0\x9A_", "archive."};
        for (int i = 0; i < count; ++i) {
            const std::string path = m_tree + "/" + forms[i % 5] + word + std::to_string(i);
            ASSERT_EQ(::mkdir(path.c_str(), 0755), 0) << path;
            if (i % 7 == 0) {
                const std::string inside = path + "/" + word + "-" + std::to_string(i);
                ASSERT_EQ(::mkdir(inside.c_str(), 0755), 0) << inside;
            }
        }
    }

    BuildRequest request(const BuildHooks* hooks) {
        BuildRequest r;
        r.drives = "C";
        r.indexPath = m_index;
        r.threads = 2;
        r.resolveDrive = [this](char letter) -> std::optional<std::string> {
            if (letter != 'C') return std::nullopt;
            return m_tree;
        };
        r.hooks = hooks;
        return r;
    }

    void expectFilterFitsTheIndex(const std::vector<std::string>& needles) {
        const MappedIndex index(m_index);
        ASSERT_NE(index.filter(), nullptr);
        for (const std::string& needle : needles) {
            expectFilterAgrees(*index.filter(), index.view(), needle);
            // The search that reads the filter's blocks from the file.
            for (const bool full : {false, true}) {
                const ScanOutcome read = scanIndex(index, needle, full);
                const ScanOutcome mapped = scanIndex(index.view(), needle, full);
                EXPECT_EQ(read.code, mapped.code) << needle;
                EXPECT_EQ(read.paths, mapped.paths) << needle;
            }
        }
    }

    TempDir m_dir;
    std::string m_tree;
    std::string m_data;
    std::string m_index;
    std::string m_filter;
};

const std::vector<std::string> kTreeNeedles = {"project-",
                                               "kelvin",
                                               "\xC3\xA9t\xC3\xA9",
                                               "\xD0\xB6\xD1\x83\xD0\xBA",
                                               "alpha1",
                                               "alpha-7",
                                               "beta",
                                               "archive.beta3",
                                               "c:\\",
                                               "nothing"};

TEST_F(NameFilterBuildTest, FilterBesideTheIndexFitsItAndKeepsItsPermissions) {
    addFolders("alpha", 300);
    BuildHooks hooks;
    hooks.filterFromBytes = 0;
    BuildRequest first = request(&hooks);
    RebuildIndex(first);
    EXPECT_EQ(folderEntries(m_data),
              (std::vector<std::string>{"Kavro.dat", "Kavro.dat.drives", "Kavro.dat.filter"}));
    expectFilterFitsTheIndex(kTreeNeedles);
    struct stat st {};
    ASSERT_EQ(::stat(m_filter.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);

    // A rebuild replaces the filter with one for the new index, with the index's permissions.
    ASSERT_EQ(::chmod(m_index.c_str(), 0644), 0);
    addFolders("beta", 200);
    BuildRequest second = request(&hooks);
    RebuildIndex(second);
    EXPECT_EQ(folderEntries(m_data),
              (std::vector<std::string>{"Kavro.dat", "Kavro.dat.drives", "Kavro.dat.filter"}));
    expectFilterFitsTheIndex(kTreeNeedles);
    ASSERT_EQ(::stat(m_filter.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0644u);
    ASSERT_EQ(::stat((m_index + ".drives").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0644u);
}

// An index below the threshold gets no filter, and the one beside it goes; from the threshold on
// it gets one.
TEST_F(NameFilterBuildTest, IndexBelowTheThresholdHasNoFilter) {
    addFolders("alpha", 100);
    BuildHooks always;
    always.filterFromBytes = 0;
    BuildRequest r = request(&always);
    RebuildIndex(r);
    const std::size_t size = readBytes(m_index).size();
    ASSERT_EQ(::access(m_filter.c_str(), F_OK), 0);

    BuildHooks justAbove;
    justAbove.filterFromBytes = size + 1;
    BuildHooks atSize;
    atSize.filterFromBytes = size;
    struct Row {
        const char* what;
        const BuildHooks* hooks;
        bool filter;
    };
    const Row rows[] = {{"default threshold", nullptr, false},
                        {"one byte below the threshold", &justAbove, false},
                        {"at the threshold", &atSize, true},
                        {"one byte below, again", &justAbove, false}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        BuildRequest again = request(row.hooks);
        RebuildIndex(again);
        ASSERT_EQ(readBytes(m_index).size(), size);
        EXPECT_EQ(::access(m_filter.c_str(), F_OK) == 0, row.filter);
        EXPECT_EQ(folderEntries(m_data).size(), row.filter ? 3u : 2u);  // the index, its drives
        EXPECT_EQ(MappedIndex(m_index).filter() != nullptr, row.filter);
    }
}

// The disk fills up while the filter is written, after the new index was: the build succeeds
// with the new index and says that it has no filter; the previous filter is gone (it would not
// fit), and no temporary file or descriptor is left.
TEST_F(NameFilterBuildTest, FullDiskOnTheFilterKeepsTheNewIndexWithoutFilter) {
    addFolders("alpha", 150);
    struct Row {
        const char* what;
        bool previous;
    };
    for (const Row row : {Row{"previous index and filter", true}, Row{"first build", false}}) {
        SCOPED_TRACE(row.what);
        ::unlink(m_index.c_str());
        ::unlink(m_filter.c_str());
        BuildHooks always;
        always.filterFromBytes = 0;
        if (row.previous) {
            BuildRequest r = request(&always);
            RebuildIndex(r);
            ASSERT_EQ(::access(m_filter.c_str(), F_OK), 0);
        }
        const std::string added = row.previous ? "gamma" : "delta";
        addFolders(added, 20);  // the new index differs

        int outputs = 0;
        BuildHooks full = always;
        full.makeOutput = [&outputs](int fd) -> std::unique_ptr<OutputSink> {
            if (outputs++ == 0) return std::make_unique<FdOutput>(fd);
            return std::make_unique<FullDisk>(100);
        };
        const long fdsBefore = openDescriptors();
        BuildRequest r = request(&full);
        const BuildResult result = RebuildIndex(r);
        EXPECT_EQ(outputs, 2) << "the index's output, then the filter's";
        EXPECT_EQ(result.warning, m_filter +
                                      " was not written (Disk full); searches read the "
                                      "whole index");
        EXPECT_EQ(folderEntries(m_data),
                  (std::vector<std::string>{"Kavro.dat", "Kavro.dat.drives"}));
        EXPECT_EQ(openDescriptors(), fdsBefore) << "descriptors left open";
        const MappedIndex index(m_index);
        EXPECT_EQ(index.filter(), nullptr);
        EXPECT_EQ(scanIndex(index.view(), added + "1", true).paths.size(), 11u);  // 1, 10 to 19
        // The next build with room writes the filter again.
        BuildRequest again = request(&always);
        EXPECT_EQ(RebuildIndex(again).warning, "");
        expectFilterFitsTheIndex({"alpha1", added + "1", "kelvin"});
    }
}

// The index edited in place, one name changed to another of the same length, and its
// modification time set back to the nanosecond: its change time still tells, so the filter,
// made for the index as it was, is not used, and the search finds the new name.
TEST_F(NameFilterBuildTest, AnIndexEditedInPlaceWithItsTimeSetBackLosesItsFilter) {
    addFolders("alpha", 300);
    BuildHooks always;
    always.filterFromBytes = 0;
    BuildRequest r = request(&always);
    RebuildIndex(r);
    struct stat before {};
    ASSERT_EQ(::stat(m_index.c_str(), &before), 0);
    std::string bytes = readBytes(m_index);
    const std::size_t at = bytes.find("alpha123");
    ASSERT_NE(at, std::string::npos);
    bytes.replace(at, 8, "omega123");
    {
        const int fd = ::open(m_index.c_str(), O_WRONLY);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::pwrite(fd, bytes.data() + at, 8, static_cast<off_t>(at)), 8);
        ::close(fd);
    }
    const timespec times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, m_index.c_str(), times, 0), 0);
    struct stat after {};
    ASSERT_EQ(::stat(m_index.c_str(), &after), 0);
    ASSERT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    ASSERT_EQ(after.st_size, before.st_size);

    const MappedIndex index(m_index);
    EXPECT_EQ(index.filter(), nullptr);
    const ScanOutcome found = scanIndex(index.view(), "omega123", false, index.filter());
    EXPECT_EQ(found.code, kFoundOne);
}

// The filter and then the index cut short under a reader that has them open, as a long-running
// search keeps them: the cut filter costs only its speed; the cut index costs the one answer read
// from it (an error that says so), never the process, and mapped anew it is found damaged.
TEST_F(NameFilterBuildTest, FilesCutShortUnderAReaderCostAtMostTheAnswer) {
    addFolders("alpha", 3000);
    BuildHooks always;
    always.filterFromBytes = 0;
    BuildRequest r = request(&always);
    RebuildIndex(r);
    const MappedIndex index(m_index);
    ASSERT_NE(index.filter(), nullptr);
    ASSERT_GT(index.view().size(), 16 * 4096u);
    const ScanOutcome before = scanIndex(index.view(), "alpha271", true, index.filter());
    ASSERT_EQ(before.paths.size(), 11u);  // 271, 2710 to 2719

    ASSERT_EQ(::truncate(m_filter.c_str(), 4096), 0);
    const ScanOutcome cutFilter = scanIndex(index.view(), "alpha271", true, index.filter());
    EXPECT_EQ(cutFilter.paths, before.paths);
    EXPECT_EQ(scanIndex(index, "alpha271", true).paths, before.paths);

    ASSERT_EQ(::truncate(m_index.c_str(), 4096), 0);
    EXPECT_FALSE(index.changed());
    for (int search = 0; search < 3; ++search) {
        SCOPED_TRACE(search);
        try {
            // The last reads the blocks from the file, which holds them no more.
            if (search < 2)
                scanIndex(index.view(), "alpha271", true, index.filter());
            else
                scanIndex(index, "alpha271", true);
            ADD_FAILURE() << "an answer from a file cut short";
        } catch (const IndexError& e) {
            EXPECT_STREQ(e.what(), "The index file changed while it was read; search again");
        }
        EXPECT_TRUE(index.changed());
    }
    EXPECT_THROW(index.view().forEachFolderPath([](const std::string&) {}), IndexError);
    try {
        const MappedIndex again(m_index);
        ADD_FAILURE() << "a cut index mapped";
    } catch (const IndexError& e) {
        EXPECT_TRUE(e.isDamagedIndex()) << e.what();
    }
}

// A sink that writes half of what it is given, raises a signal, and writes the rest.
class SignalInTheMiddle final : public OutputSink {
  public:
    SignalInTheMiddle(int fd, int signalNumber) : m_output(fd), m_signal(signalNumber) {}
    void write(const char* data, std::size_t size) override {
        m_output.write(data, size / 2);
        ::raise(m_signal);
        m_output.write(data + size / 2, size - size / 2);
    }
    void finish() override { m_output.finish(); }

  private:
    FdOutput m_output;
    int m_signal;
};

// A termination signal while the filter is written ends the process by the signal and takes the
// filter's temporary file with it. The new index is in place by then; the old filter, which would
// not fit it, is gone.
TEST_F(NameFilterBuildTest, TerminationWhileTheFilterIsWrittenLeavesNoTemporaryFile) {
    addFolders("alpha", 100);
    BuildHooks always;
    always.filterFromBytes = 0;
    BuildRequest first = request(&always);
    RebuildIndex(first);
    addFolders("beta", 20);
    for (const int signalNumber : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(strsignal(signalNumber));
        const int status = childStatus([&] {
            removeRunningBuildFileOnTermination();
            BuildHooks hooks = always;
            int outputs = 0;
            hooks.makeOutput = [&outputs, signalNumber](int fd) -> std::unique_ptr<OutputSink> {
                if (outputs++ == 0) return std::make_unique<FdOutput>(fd);
                return std::make_unique<SignalInTheMiddle>(fd, signalNumber);
            };
            BuildRequest r = request(&hooks);
            RebuildIndex(r);
            return 0;
        });
        EXPECT_TRUE(endedBySignal(status, signalNumber)) << status;
        EXPECT_EQ(folderEntries(m_data),
                  (std::vector<std::string>{"Kavro.dat", "Kavro.dat.drives"}));
        const MappedIndex index(m_index);
        EXPECT_EQ(scanIndex(index.view(), "beta1", true).paths.size(), 11u);  // 1, 10 to 19
    }
}

}  // namespace
}  // namespace kavro
