/*
 * Checks what a search over a folder index reports: the outcome code and the paths, in file order.
 * Each test describes folders as a list, indexBytes turns the list into index records in memory,
 * and scan folds the typed text and runs scanIndex on them. Covered are the narrowing to exact
 * names, the difference a full search makes, the folding of letters and the stop at the hundredth
 * hit.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "index/IndexFile.h"
#include "index/IndexSearch.h"
#include "index/NameKey.h"

namespace kavro {
namespace {

// A folder given by the index of its parent in the same list (-1 for a drive root).
struct Folder {
    // Must refer to an earlier entry of the list, since the parent's position has to be known when
    // its child is written.
    int parent;
    std::string name;
};

std::string indexBytes(const std::vector<Folder>& folders) {
    std::string bytes;
    std::vector<int32_t> positions;
    for (const Folder& f : folders) {
        // Taken before the append, when the size is still the start of the new record. In kTree,
        // Users is entry 3 and starts at 9 + 10 + 15 = 34, so its children store 34 as their
        // parent, not 3.
        positions.push_back(static_cast<int32_t>(bytes.size()));
        appendRecord(bytes, f.name, f.parent < 0 ? -1 : positions[f.parent]);
    }
    return bytes;
}

ScanOutcome scan(const std::vector<Folder>& folders, const std::string& typed, bool full) {
    const std::string bytes = indexBytes(folders);
    std::vector<unsigned char> buf(bytes.begin(), bytes.end());
    // The typed text is folded here because scanIndex compares it with folded names; a capital
    // left in it would match nothing.
    return scanIndex(IndexView(buf.data(), buf.size()), lowerName(typed), full);
}

// clang-format off
const std::vector<Folder> kTree = {
    {-1, "C:\\"},             // 0
    {0, "Temp"},              // 1
    {0, "Templates"},         // 2
    {0, "Users"},             // 3
    {3, "TEMPORARY"},         // 4
    {3, "temp"},              // 5
    {-1, "D:\\"},             // 6
    {6, "Stra\xC3\x9F" "e"},  // 7
    {6, "\xC4\xB0zmir"},      // 8
    {6, "Only"},              // 9
};
// clang-format on

struct SearchCase {
    const char* label;
    std::vector<Folder> folders;
    std::string typed;
    // A full search turns off both shortcuts: exact names no longer hide the others, and a single
    // hit is listed instead of opened.
    bool full;
    uint16_t code;
    std::vector<std::string> paths;
};

// The text is looked for in each record's own name, not in its path. That is why "c:" finds the
// root alone and not every folder below it, and a backslash finds just the drive roots.
TEST(IndexSearch, OutcomesAndPaths) {
    const std::vector<Folder> oneDrive = {{-1, "C:\\"}, {0, "Temp"}, {0, "Templates"}};
    const std::vector<Folder> twoDrives = {{-1, "C:\\"}, {0, "Data"}, {-1, "c:\\"}};
    // clang-format off
    const SearchCase cases[] = {
        {"case does not matter", kTree, "TEM", false, kListed,
         {"C:\\Temp", "C:\\Templates", "C:\\Users\\TEMPORARY", "C:\\Users\\temp"}},
        {"several exact names hide the rest", kTree, "temp", false, kListed,
         {"C:\\Temp", "C:\\Users\\temp"}},
        {"one exact name opens at once", oneDrive, "temp", false, kFoundOne, {"C:\\Temp"}},
        {"full search keeps every containing name", oneDrive, "temp", true, kListed,
         {"C:\\Temp", "C:\\Templates"}},
        {"one hit without full search opens", kTree, "only", false, kFoundOne, {"D:\\Only"}},
        {"one hit with full search is listed", kTree, "only", true, kListed, {"D:\\Only"}},
        {"nothing", kTree, "nowhere", false, kNothingFound, {}},
        {"a backslash finds the roots", kTree, "\\", false, kListed, {"C:\\", "D:\\"}},
        {"roots of the same letter in both cases", twoDrives, "\\", false, kListed,
         {"C:\\", "c:\\"}},
        {"a backslash with one drive opens its root", oneDrive, "\\", false, kFoundOne, {"C:\\"}},
        {"drive names take part like any other", kTree, "c:", false, kFoundOne, {"C:\\"}},
        {"non-ascii names fold", kTree, "STRA\xC3\x9F", false, kFoundOne,
         {"D:\\Stra\xC3\x9F" "e"}},
        {"dotted capital I folds to i", kTree, "izmir", false, kFoundOne,
         {"D:\\\xC4\xB0zmir"}},
        {"empty index", {}, "temp", false, kNothingFound, {}},
        {"an empty name ends the scan", {{-1, "C:\\"}, {0, ""}, {0, "Temp"}}, "temp", false,
         kNothingFound, {}},
    };
    // clang-format on
    for (const SearchCase& c : cases) {
        SCOPED_TRACE(c.label);
        const ScanOutcome out = scan(c.folders, c.typed, c.full);
        EXPECT_EQ(out.code, c.code);
        EXPECT_EQ(out.paths, c.paths);
    }
}

// Makes count folders whose names contain "log"; the root is extra, hence the - 1 below. With
// withExact, "Log" is one of the count: for 99 it is followed by log2 to log99, which is 98 more.
std::vector<Folder> manyMatches(int count, bool withExact) {
    std::vector<Folder> folders = {{-1, "C:\\"}};
    if (withExact) folders.push_back({0, "Log"});
    while (static_cast<int>(folders.size()) - 1 < count)
        folders.push_back({0, "log" + std::to_string(folders.size())});
    return folders;
}

TEST(IndexSearch, TheHundredthHitStopsTheScan) {
    const ScanOutcome ninetyNine = scan(manyMatches(99, false), "log", false);
    EXPECT_EQ(ninetyNine.code, kListed);
    EXPECT_EQ(ninetyNine.paths.size(), 99u);

    // The narrowing comes only after a complete scan, so an exact match does not help.
    for (bool exact : {false, true}) {
        SCOPED_TRACE(exact ? "with an exact match" : "without an exact match");
        const ScanOutcome hundred = scan(manyMatches(100, exact), "log", false);
        EXPECT_EQ(hundred.code, kTooMany);
        // Too many hits come back without any path, so the ones gathered before the stop are not
        // passed off as a result.
        EXPECT_TRUE(hundred.paths.empty());
    }

    // 99 hits, one of them exact: narrowed to that one.
    const ScanOutcome narrowed = scan(manyMatches(99, true), "log", false);
    EXPECT_EQ(narrowed.code, kFoundOne);
    EXPECT_EQ(narrowed.paths, std::vector<std::string>{"C:\\Log"});
}

}  // namespace
}  // namespace kavro
