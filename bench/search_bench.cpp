// kavro_search_bench: the search as the running program does it (index already in memory), per
// MB of index, and the path rebuild of the hits.
//
//   kavro_search_bench [--index=FILE] [--needle=WORD] [benchmark flags]
//
// Without --index it builds a synthetic index in memory (deterministic, the shape of a real
// folder tree) with planted names, so it needs nothing on disk. With --index it maps FILE and
// searches it for --needle (default "kavroqz", the word the tree generator plants).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "index/IndexFile.h"
#include "index/IndexSearch.h"
#include "index/NameKey.h"

namespace {

using kavro::IndexView;

// A splitmix64 generator: each call adds a constant to the state and mixes the result. The same
// seed gives the same sequence, which keeps the synthetic index identical from run to run.
class Random {
  public:
    explicit Random(uint64_t seed) : m_state(seed) {}
    uint64_t next() {
        uint64_t z = (m_state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // Both ends are included and hi must not be below lo: between(3, 20) adds a remainder of 0 to
    // 17 to 3.
    int between(int lo, int hi) { return lo + int(next() % uint64_t(hi - lo + 1)); }
    // The top 53 bits fill a double's precision and are scaled to [0, 1), so a chance of 0 never
    // succeeds and a chance of 1 always does.
    bool chance(double p) { return double(next() >> 11) * 0x1.0p-53 < p; }

  private:
    uint64_t m_state;
};

constexpr std::string_view kAsciiNeedle = "kavroqz";
// The literal is split before the "e" because a hex escape takes every hex digit that follows, and
// "\x9Fe" would be read as one escape.
constexpr std::string_view kUtf8Needle =
    "gr\xC3\xB6\xC3\x9F"
    "e";  // größe
// These counts steer the planting in makeIndex and are also the hit counts main expects, so a
// change here moves both together.
constexpr int kAsciiPlanted = 42;
constexpr int kUtf8Planted = 17;

// More needles outside ASCII, each planted in two spellings that lower to it, every `count`-th
// of the index's share, on records the two above leave alone.
struct Planted {
    const char* bench;
    std::string_view needle;
    std::string_view spellings[2];
    // Both the number of records to plant and the number of paths the benchmark must find.
    int count;
};
const Planted kMorePlanted[] = {
    {"search/cyrillic_13_hits",
     "\xD0\xBF\xD0\xB0\xD0\xBF\xD0\xBA\xD0\xB0",   // папка
     {"\xD0\x9F\xD0\x90\xD0\x9F\xD0\x9A\xD0\x90",  // ПАПКА
      "\xD0\x9D\xD0\xBE\xD0\xB2\xD0\xB0\xD1\x8F \xD0\xBF\xD0\xB0\xD0\xBF\xD0\xBA\xD0\xB0"},
     13},
    {"search/cjk_11_hits",
     "\xE6\x96\x87\xE4\xBB\xB6\xE5\xA4\xB9",  // 文件夹
     {"\xE6\x96\xB0\xE5\xBB\xBA\xE6\x96\x87\xE4\xBB\xB6\xE5\xA4\xB9",
      "\xE6\x96\x87\xE4\xBB\xB6\xE5\xA4\xB9 2"},
     11},
    {"search/sharp_s_9_hits",
     "stra\xC3\x9F"
     "e",  // straße
     {"STRA\xE1\xBA\x9E"
      "E",
      "Hauptstra\xC3\x9F"
      "e"},
     9},
};

// Builds 3 to 20 bytes from ASCII characters. Lower-case letters stand twice in the table, so they
// are drawn more often, as 52 of its 92 characters.
std::string randomName(Random& random) {
    static constexpr std::string_view kChars =
        "abcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_-"
        " .";
    const int length = random.between(3, 20);
    std::string name;
    while (int(name.size()) < length) name.push_back(kChars[random.next() % kChars.size()]);
    if (name[0] == '.') name[0] = 'x';
    // The two-byte letter replaces two ASCII bytes, so the length stays the same and no character
    // is cut in half. Names have at least 3 bytes, so the position is never negative.
    if (random.chance(0.01)) name.replace(name.size() - 2, 2, "\xC3\x89");  // É
    return name;
}

// Depth-first pre-order records of a random tree (fan-out 1 to 30, depth up to 12) until the
// index holds `targetBytes`. Every `stride`-th record gets a planted name.
std::string makeIndex(std::size_t targetBytes) {
    Random random(7);
    std::string out;
    // The size is tested before a record is appended, so the last one can run past the target; the
    // extra room is for that.
    out.reserve(targetBytes + 512);
    // The root record starts at byte 0 and has no parent, hence -1. Top-level folders therefore
    // name 0 as their parent.
    kavro::appendRecord(out, "C:\\", -1);
    // One open folder of the walk: the byte position of its record, its depth, and how many
    // children are still to be written.
    struct Level {
        int32_t parent;
        int depth;
        int left;
    };
    std::vector<Level> stack{{0, 0, 30}};
    // Takes about 18 bytes per record as an estimate. For 32 MiB that is 1,864,135 records and an
    // ASCII stride of 42,366. Dividing by the count plus 2 leaves slack, so the planting can still
    // finish if there are somewhat fewer records.
    const std::size_t expectedRecords = targetBytes / 18;
    const std::size_t asciiStride = expectedRecords / (kAsciiPlanted + 2);
    const std::size_t utf8Stride = expectedRecords / (kUtf8Planted + 2) + 1;
    std::size_t records = 0;
    int asciiLeft = kAsciiPlanted, utf8Left = kUtf8Planted;
    constexpr std::size_t kMore = std::size(kMorePlanted);
    std::size_t moreNext[kMore], moreStride[kMore];
    int moreLeft[kMore];
    for (std::size_t k = 0; k < kMore; ++k) {
        moreStride[k] = expectedRecords / std::size_t(kMorePlanted[k].count + 2);
        // The offset of 3 + k gives each needle a slightly different starting record.
        moreNext[k] = moreStride[k] + 3 + k;
        moreLeft[k] = kMorePlanted[k].count;
    }
    while (out.size() < targetBytes) {
        // When the root's children are used up before the target size is reached, the root gets 30
        // more.
        if (stack.empty()) stack.push_back({0, 0, 30});
        Level& top = stack.back();
        if (top.left == 0) {
            // A finished folder is dropped and the walk goes on with its parent's remaining
            // children, which keeps each subtree in one unbroken run of records.
            stack.pop_back();
            continue;
        }
        --top.left;
        ++records;
        std::string name = randomName(random);
        if (records % asciiStride == 0 && asciiLeft > 0) {
            // Every 7th is an exact (case-folded) match, which the narrowing keeps.
            const int k = asciiLeft--;
            // The record number makes these names longer than the needle, so they contain it
            // without being equal to it.
            name = k % 7 == 0 ? std::string("KAVROQZ")
                              : (k % 2 ? "KavroQZ" : "x_kavroqz") + std::to_string(records);
        } else if (records % utf8Stride == 0 && utf8Left > 0) {
            // Odd turns plant the needle itself in upper case, even turns a longer word that
            // begins with it.
            name = (utf8Left-- % 2 ? "GR\xC3\x96\xC3\x9F"
                                     "E"
                                   : "Gr\xC3\xB6\xC3\x9F"
                                     "enordner");
        } else {
            for (std::size_t k = 0; k < kMore; ++k) {
                // The test is "at or past the turn", not equality, so a turn that falls on a
                // record used by another needle is taken at the next free one.
                if (records < moreNext[k] || moreLeft[k] == 0) continue;
                name = std::string(kMorePlanted[k].spellings[moreLeft[k]-- % 2]);
                // Counts on from the planned turn, not from the current record, so a delay does
                // not add up.
                moreNext[k] += moreStride[k];
                break;
            }
        }
        // Taken before the append, so it is the offset where this record starts; its children
        // store it as their parent.
        const int32_t position = int32_t(out.size());
        const int depth = top.depth + 1;
        kavro::appendRecord(out, name, top.parent);
        // About 28% of the folders get children, and none at depth 12, which bounds the tree.
        if (depth < 12 && random.chance(0.28)) {
            const double u = double(random.next() >> 11) * 0x1.0p-53;
            // Squaring u favours small fan-outs within 1 to 30: u = 0.5 gives 1 + int(7.75) = 8.
            // The push may move the stack's storage, so top must not be used after it.
            stack.push_back({position, depth, 1 + int(29 * u * u + 0.5)});
        }
    }
    return out;
}

// Keeps the index bytes, synthetic or mapped, next to the view made from them, so that they last
// as long as the view does. Only one of the two sources is filled in a run.
struct Corpus {
    std::string synthetic;
    std::unique_ptr<kavro::MappedIndex> mapped;
    IndexView view{nullptr, 0};
    std::string needle = std::string(kAsciiNeedle);
};

// Created on first use. main fills it before the benchmarks run, and they only read it.
Corpus& corpus() {
    static Corpus c;
    return c;
}

void setCounters(benchmark::State& state, std::size_t bytes) {
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
    // Inverted rate of MB per iteration: the time per MB of index.
    state.counters["time_per_MB"] =
        benchmark::Counter(double(bytes) / 1e6, benchmark::Counter::kIsIterationInvariantRate |
                                                    benchmark::Counter::kInvert);
}

// The whole search of the window: scan, narrowing and the paths of the hits.
// The search of the whole index; with filter, of the parts the index's name filter leaves.
void filteredSearchBench(benchmark::State& state, std::string needle, bool fullSearch,
                         int expectedPaths, const kavro::NameFilter* filter) {
    const IndexView& view = corpus().view;
    // Lowered once outside the timed loop, so the figures cover the scan alone.
    const std::string key = kavro::lowerName(needle);
    // An untimed scan checks the result before anything is measured and supplies the hit counter.
    // A wrong count ends the benchmark with an error instead of a time.
    const kavro::ScanOutcome first = kavro::scanIndex(view, key, fullSearch, filter);
    // A negative expectation means that the count is not known beforehand, so it is not checked.
    if (expectedPaths >= 0 && int(first.paths.size()) != expectedPaths) {
        state.SkipWithError(("expected " + std::to_string(expectedPaths) + " paths, got " +
                             std::to_string(first.paths.size()))
                                .c_str());
        return;
    }
    for (auto _ : state) {
        kavro::ScanOutcome outcome = kavro::scanIndex(view, key, fullSearch, filter);
        benchmark::DoNotOptimize(outcome);
    }
    state.counters["hits"] = double(first.paths.size());
    // The full index size is used even with a filter, so filtered and unfiltered times per MB can
    // be compared directly.
    setCounters(state, view.size());
}

void searchBench(benchmark::State& state, std::string needle, bool fullSearch, int expectedPaths) {
    filteredSearchBench(state, std::move(needle), fullSearch, expectedPaths, nullptr);
}

// Rebuilding the paths of 99 of the deepest records, as for a full result list.
void pathRebuildBench(benchmark::State& state) {
    const IndexView& view = corpus().view;
    std::vector<std::pair<int, std::size_t>> depths;  // (depth, position)
    std::vector<int> depthAt;
    std::vector<std::size_t> positions;
    int32_t parent = 0;
    std::string_view name;
    // An untimed pass over all records works out each one's depth from its parent's. recordAt sets
    // next to the following record and ends the loop by returning false.
    for (std::size_t pos = 0, next = 0; view.recordAt(pos, parent, name, next); pos = next) {
        int depth = 0;
        if (parent >= 0) {
            // Positions are added in rising order, so a binary search finds the parent. In the
            // synthetic index the parent always comes before its children, so its depth is already
            // known.
            const auto it =
                std::lower_bound(positions.begin(), positions.end(), std::size_t(parent));
            if (it != positions.end() && *it == std::size_t(parent)) {
                depth = depthAt[std::size_t(it - positions.begin())] + 1;
            }
        }
        positions.push_back(pos);
        // Runs parallel to positions: the same subscript belongs to the same record.
        depthAt.push_back(depth);
        depths.emplace_back(depth, pos);
    }
    const std::size_t count = std::min<std::size_t>(99, depths.size());
    // Only the first count entries need to be in order, deepest first, so the rest of the index is
    // left unsorted.
    std::partial_sort(depths.begin(), depths.begin() + long(count), depths.end(),
                      [](const auto& a, const auto& b) { return a.first > b.first; });
    std::size_t bytes = 0;
    for (auto _ : state) {
        // Reset on each pass, so the total covers one round of paths whatever the number of
        // iterations.
        bytes = 0;
        for (std::size_t i = 0; i < count; ++i) {
            std::string path = view.folderPath(depths[i].second);
            bytes += path.size();
            benchmark::DoNotOptimize(path);
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(count));
    // The maximum with 1 avoids dividing by zero when the index has no records.
    state.counters["path_bytes"] = double(bytes) / double(std::max<std::size_t>(count, 1));
    state.counters["depth_max"] = count ? double(depths[0].first) : 0.0;
}

}  // namespace

int main(int argc, char** argv) {
    std::string indexFile;
    std::vector<char*> rest;
    // Starts at 0 because the benchmark library expects the program name as the first argument.
    for (int i = 0; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg.rfind("--index=", 0) == 0) {
            indexFile = std::string(arg.substr(8));
        } else if (arg.rfind("--needle=", 0) == 0) {
            corpus().needle = std::string(arg.substr(9));
        } else {
            rest.push_back(argv[i]);
        }
    }
    int restCount = int(rest.size());
    // Removes the flags it knows and lowers restCount; whatever is left besides the program name
    // is reported as unknown and ends the run with 2.
    benchmark::Initialize(&restCount, rest.data());
    if (benchmark::ReportUnrecognizedArguments(restCount, rest.data())) return 2;

    Corpus& c = corpus();
    if (!indexFile.empty()) {
        try {
            c.mapped = std::make_unique<kavro::MappedIndex>(indexFile);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "kavro_search_bench: %s: %s\n", indexFile.c_str(), e.what());
            return 1;
        }
        c.view = c.mapped->view();
        // How often the needle occurs in a given file is not known here, so -1 turns the check
        // off.
        benchmark::RegisterBenchmark("search/file_needle", searchBench, c.needle, true, -1);
        benchmark::RegisterBenchmark("search/file_no_hit", searchBench, "qqzzxqjv", true, 0);
        // An index can come without a name filter; the filtered variants are then not registered.
        if (const kavro::NameFilter* filter = c.mapped->filter()) {
            benchmark::RegisterBenchmark("search/file_needle_filtered", filteredSearchBench,
                                         c.needle, true, -1, filter);
            benchmark::RegisterBenchmark("search/file_no_hit_filtered", filteredSearchBench,
                                         "qqzzxqjv", true, 0, filter);
        }
    } else {
        c.synthetic = makeIndex(32u << 20);
        // The view is built on the string's own buffer, so c.synthetic must not be changed from
        // here on.
        c.view = IndexView(reinterpret_cast<const unsigned char*>(c.synthetic.data()),
                           c.synthetic.size());
        benchmark::RegisterBenchmark("search/ascii_42_hits", searchBench, std::string(kAsciiNeedle),
                                     true, kAsciiPlanted);
        // Without the full search only the exact matches remain. The planting counts down from 42
        // to 1 and makes one at each multiple of 7, which gives 42 / 7 = 6.
        benchmark::RegisterBenchmark("search/ascii_narrowed", searchBench,
                                     std::string(kAsciiNeedle), false, kAsciiPlanted / 7);
        benchmark::RegisterBenchmark("search/utf8_17_hits", searchBench, std::string(kUtf8Needle),
                                     true, kUtf8Planted);
        for (const Planted& p : kMorePlanted)
            benchmark::RegisterBenchmark(p.bench, searchBench, std::string(p.needle), true,
                                         p.count);
        // é closes one name in a hundred: a needle whose anchor character is common.
        benchmark::RegisterBenchmark("search/utf8_common_letter", searchBench,
                                     std::string("qz\xC3\xA9"), true, -1);
        benchmark::RegisterBenchmark("search/no_hit", searchBench, "qqzzxqjv", true, 0);
    }
    benchmark::AddCustomContext("index_bytes", std::to_string(c.view.size()));
    benchmark::RegisterBenchmark("path_rebuild/99_deepest", pathRebuildBench);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
