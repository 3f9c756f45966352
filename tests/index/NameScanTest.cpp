/*
 * Checks the block-wise name scans against plainFindHits, which serves as the reference. Tests
 * build an index as raw bytes, a root record and then one record per name, and hand it with a
 * needle to expectSameHits. That helper runs the plain scan, then each available method from
 * kFastMethods, and compares positions, exact flags and the stopped flag. The table tests also
 * compare the returned plain count with a hand-written number, so a mistake shared by the scans
 * would still show; the random tests rely on agreement alone. Needles go in already lower-cased,
 * because the scans look for them in the lowered form of each name.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "index/IndexFile.h"
#include "index/IndexSearch.h"
#include "index/NameKey.h"
#include "index/NameScan.h"

// The vector scans against the plain one: every method must report the same records, in the same
// order, with the same exact flags and the same stop at the 100th hit.
namespace kavro {
namespace {

// The methods compared with the plain scan; Plain is left out because it supplies the expected
// result. A new ScanMethod is compared only once it is listed here.
const ScanMethod kFastMethods[] = {ScanMethod::Portable, ScanMethod::Sse2, ScanMethod::Avx2,
                                   ScanMethod::Best};

const char* methodName(ScanMethod m) {
    // There is no default case, so a compiler that checks enum switches can warn when a method is
    // added without a name.
    switch (m) {
        case ScanMethod::Plain:
            return "plain";
        case ScanMethod::Portable:
            return "portable";
        case ScanMethod::Sse2:
            return "sse2";
        case ScanMethod::Avx2:
            return "avx2";
        case ScanMethod::Best:
            return "best";
    }
    return "?";
}

// The size is passed along with the pointer because index bytes can include zeros, as the
// damaged-index test shows. The string has to stay alive and unchanged while the view is used; a
// temporary passed to expectSameHits lives until that call has finished.
IndexView viewOf(const std::string& bytes) {
    return IndexView(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
}

// Copies only the first count entries, so slots past the count never enter the comparison. Two
// lists of different length also compare unequal, which is how a wrong count shows up.
std::vector<std::size_t> positionsOf(const HitList& h) {
    return std::vector<std::size_t>(h.positions, h.positions + h.count);
}
// The flags run parallel to positions: entry i says whether hit i is an exact match.
std::vector<bool> exactOf(const HitList& h) {
    return std::vector<bool>(h.exact, h.exact + h.count);
}

// Returns the plain result's hit count so that callers can check that a case hits at all.
std::size_t expectSameHits(const std::string& index, const std::string& needle,
                           bool* stopped = nullptr) {
    // Both scans read this one view, so any difference comes from the method and not from the
    // input.
    const IndexView view = viewOf(index);
    HitList plain;
    plainFindHits(view, needle, plain);
    for (const ScanMethod m : kFastMethods) {
        // A method this machine cannot run is skipped without failing, so a pass covers just the
        // methods available where the test ran.
        if (!scanMethodAvailable(m)) continue;
        SCOPED_TRACE(std::string(methodName(m)) + " needle '" + needle + "'");
        // A fresh list for each method, so hits left by the previous one cannot hide a miss.
        HitList fast;
        findHits(view, needle, fast, m);
        // EXPECT rather than ASSERT: the remaining methods still run after a mismatch, and gtest's
        // ASSERT macros cannot be used in a function that returns a value.
        EXPECT_EQ(positionsOf(fast), positionsOf(plain));
        EXPECT_EQ(exactOf(fast), exactOf(plain));
        EXPECT_EQ(fast.stopped, plain.stopped);
    }
    // Reports the plain scan's flag. The random non-ASCII test uses it to prove that the hit limit
    // was reached.
    if (stopped) *stopped = plain.stopped;
    return plain.count;
}

// Builds a small index: the root "C:\" with parent -1, then each name with parent 0, which is
// where the root starts. The root takes 9 bytes, 6 ahead of the name and 3 of name, so the first
// listed name's record starts at byte 9. The root is searched too, so a needle found in "c:\" adds
// a hit.
std::string indexOf(const std::vector<std::string>& names) {
    std::string out;
    appendRecord(out, "C:\\", -1);
    for (const std::string& n : names) appendRecord(out, n, 0);
    return out;
}

// Each row gives names, a lowered needle and the number of records that must hit. For "tem", the
// names TEMP, Temporary and atEmpo hit and tmp does not, giving 3. In the backslash row the one
// hit is the root record itself. The "`bc" row matters because @ (0x40) and ` (0x60) differ by the
// same bit as A and a, so folding by that bit alone would wrongly match "@bc".
TEST(NameScanTest, TableOfNamesAndNeedles) {
    struct Case {
        const char* what;
        std::vector<std::string> names;
        std::string needle;
        std::size_t hits;
    };
    const std::vector<Case> cases = {
        {"case folding", {"TEMP", "Temporary", "tmp", "atEmpo"}, "tem", 3},
        {"one-byte needle", {"a", "B", "cab", "xyz"}, "b", 2},
        {"needle equals the name", {"Data", "data", "Database"}, "data", 3},
        {"root name with backslash", {"x"}, "\\", 1},
        {"needle longer than any name", {"ab", "abc"}, "abcdefghijklmnopqrstuvwxyz0123456789", 0},
        {"digits and punctuation fold to themselves", {"a-1", "A-1", "a_1"}, "a-1", 2},
        {"@ and ` are not letters", {"@bc", "`bc", "Abc"}, "`bc", 1},
        {"Kelvin sign folds to k",
         {"\xE2\x84\xAA"
          "elvin",
          "kelvin", "Kelvin"},
         "kelvin",
         3},
        {"dotted capital I folds to i", {"\xC4\xB0stanbul", "istanbul"}, "istanbul", 2},
        {"folding character in the last bytes of the index", {"aaa\xE2\x84\xAA"}, "aaak", 1},
        {"both folding characters", {"\xC4\xB0\xE2\x84\xAA", "ik", "IK"}, "ik", 3},
        {"non-ASCII needle",
         {"GR\xC3\x96\xC3\x9F"
          "E",
          "gr\xC3\xB6\xC3\x9F"
          "e",
          "grosse"},
         "gr\xC3\xB6\xC3\x9F"
         "e",
         2},
        {"invalid UTF-8 stays as it is",
         {"a\xFF"
          "b",
          "a\xC3"
          "b",
          "ab"},
         "a\xFF"
         "b",
         1},
        {"ASCII needle next to invalid bytes",
         {"\xFF"
          "abc\xC3",
          "ABC"},
         "abc",
         2},
        {"needle longer than any key can be", {std::string(255, 'a')}, std::string(600, 'a'), 0},
        {"255-byte name", {std::string(254, 'x') + "Z", "z"}, "xz", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // expectSameHits compares the methods with each other; the count pins the plain scan to a
        // known answer as well.
        EXPECT_EQ(expectSameHits(indexOf(c.names), c.needle), c.hits);
    }
}

// Needles that begin and end at every offset around the edges of 8-, 16- and 32-byte blocks,
// including matches that end in the last byte of the index.
TEST(NameScanTest, MatchesStraddlingBlockEdges) {
    // In the one-name index the root takes 9 bytes and the next record's name starts at byte 15,
    // so the needle starts at 15 + pad, from 15 to 84. That run of 70 consecutive offsets covers
    // each position within a 32-byte block at least twice.
    for (std::size_t pad = 0; pad < 70; ++pad) {
        for (const std::string needle :
             {"q", "qz", "quartz", "abcdefghijklmnopq", "\xC3\xB6z", "\xE2\xB1\xA5"}) {
            std::string name = std::string(pad, 'x') + needle;
            std::string upper = name;
            for (char& ch : upper) ch = static_cast<char>(std::toupper(ch));
            SCOPED_TRACE("pad " + std::to_string(pad));
            // The needle is the end of the only listed name, so the match ends in the index's last
            // byte, where a block read has nothing left after it.
            EXPECT_EQ(expectSameHits(indexOf({name}), needle), 1u);
            // The "filler" record adds 12 bytes, so here the needle starts at 27 + pad and follows
            // another name's record. The split case after this expects 0, since a match may not
            // run from one name into the next; a one-byte needle sits whole in the first name and
            // gives 1.
            EXPECT_EQ(expectSameHits(indexOf({"filler", upper}), needle), 1u);
            // The needle's first bytes at the end of one name, the rest at the start of the next.
            EXPECT_EQ(expectSameHits(indexOf({std::string(pad, 'x') + needle.substr(0, 1),
                                              needle.substr(1) + "y"}),
                                     needle),
                      needle.size() == 1 ? 1u : 0u);
        }
    }
}

// Random indexes with planted names: random ASCII, UTF-8 letters that change case, invalid
// bytes, and names that fold to the needle through non-ASCII characters. Parents are random too
// (the scan must not depend on them).
TEST(NameScanTest, RandomIndexesAgreeWithThePlainScan) {
    // A fixed seed makes a failure repeatable. The C++ standard defines this engine's output
    // exactly, and the plain modulo used below avoids the distribution classes, whose results may
    // differ between libraries.
    std::mt19937_64 random(20261220);
    // Some pieces are cut-off sequences such as "\xC3" or "\xE2\x84", so joining pieces at random
    // can leave broken bytes beside letters or complete a sequence across two pieces.
    const std::vector<std::string> pieces = {
        "a",    "b",        "k",        "K",        "i",
        "I",    "z",        "Z",        "q",        "-",
        " ",    "\xC3\xA9", "\xC3\x89", "\xC4\xB0", "\xE2\x84\xAA",
        "\xFF", "\xC3",     "\xE2\x84", "\xD0\x96", "\xD0\xB6"};
    const std::vector<std::string> needles = {"k",        "ki",       "ik",   "zq", "a-b", "iz",
                                              "\xC3\xA9", "\xD0\xB6", "\xFF", "kk", "qq",  "abz"};
    for (int round = 0; round < 60; ++round) {
        std::string index;
        appendRecord(index, "C:\\", -1);
        const int records = 1 + static_cast<int>(random() % 400);
        for (int r = 0; r < records; ++r) {
            std::string name;
            // At least one piece, so a name is never empty; an empty name would end the scan and
            // leave the later records untested. Twelve pieces of at most 3 bytes give at most 36
            // bytes.
            const int parts = 1 + static_cast<int>(random() % 12);
            for (int p = 0; p < parts; ++p) name += pieces[random() % pieces.size()];
            // The size is taken before the record is added, so the parent can be any offset from 0
            // to this record's own start, including the middle of another record.
            appendRecord(index, name, static_cast<int32_t>(random() % (index.size() + 1)));
        }
        // The returned count is ignored on purpose: with random names there is no number to
        // expect, and a needle may hit nothing.
        for (const std::string& needle : needles) expectSameHits(index, needle);
    }
}

// Needles outside ASCII, one case per kind of case folding the lower-casing knows. Each name holds
// the needle's characters in every form that lowers to them; the counts say which must hit.
TEST(NameScanTest, NonAsciiNeedlesMatchEveryFormThatLowersToThem) {
    // The needle is used as given and is not lowered by the scan. That is why the rows with a
    // capital or title-case needle expect 0: the key of "\xC3\x89" is "\xC3\xA9", so the capital's
    // bytes never occur in it.
    struct Case {
        const char* what;
        std::vector<std::string> names;
        std::string needle;
        std::size_t hits;
    };
    // clang-format off
    const std::vector<Case> cases = {
        {"two-byte letter and its capital", {"GR\xC3\x96\xC3\x9F" "E", "gr\xC3\xB6\xC3\x9F" "e", "grosse"}, "\xC3\xB6\xC3\x9F", 2},
        {"capital sharp s is longer than its lower case", {"STRA\xE1\xBA\x9E" "E", "stra\xC3\x9F" "e", "STRASSE"}, "\xC3\x9F", 2},
        {"capital shorter than its lower case", {"\xC8\xBA", "\xE2\xB1\xA5", "\xC8"}, "\xE2\xB1\xA5", 2},
        {"three forms of a: capital, Angstrom sign, itself", {"\xC3\x85", "\xE2\x84\xAB", "\xC3\xA5", "a"}, "\xC3\xA5", 3},
        {"omega and the Ohm sign", {"\xCE\xA9", "\xE2\x84\xA6", "\xCF\x89", "\xCE\xBF"}, "\xCF\x89", 3},
        {"digraph with capital and title case", {"\xC7\x84", "\xC7\x85", "\xC7\x86"}, "\xC7\x86", 3},
        {"a capital in the needle is in no key", {"\xC3\x89", "\xC3\xA9"}, "\xC3\x89", 0},
        {"a title-case needle is in no key", {"\xC7\x84", "\xC7\x85", "\xC7\x86"}, "\xC7\x85", 0},
        {"four-byte letter", {"\xF0\x90\x90\x80", "\xF0\x90\x90\xA8", "\xF0\x90\x90"}, "\xF0\x90\x90\xA8", 2},
        {"Cyrillic word", {"\xD0\x9F\xD0\x90\xD0\x9F\xD0\x9A\xD0\x90", "\xD0\x9F\xD0\xB0\xD0\xBF\xD0\xBA\xD0\xB0", "\xD0\xBF\xD0\xB0\xD0\xBF\xD0\xBA\xD0\xB8"}, "\xD0\xBF\xD0\xB0\xD0\xBF\xD0\xBA\xD0\xB0", 2},
        {"CJK without case", {"\xE6\x96\x87\xE4\xBB\xB6\xE5\xA4\xB9", "\xE6\x96\xB0\xE6\x96\x87\xE4\xBB\xB6", "\xE6\x96\x87"}, "\xE6\x96\x87\xE4\xBB\xB6", 2},
        {"letter next to bytes that are not UTF-8", {"\xFF\xC3\x89\x80", "\xFF\xC3\xA9", "\xC3\xA9"}, "\xFF\xC3\xA9", 2},
        {"byte that is never UTF-8", {"a\xFF", "\xC3\xBF", "\xC0\xFF"}, "\xFF", 2},
        {"lone lead byte matches the lead of a lowered letter", {"\xC3", "\xC3\x89", "\xE1\xBA\x9E", "e"}, "\xC3", 3},
        {"ends inside a letter that lowering lengthens", {"STRA\xE1\xBA\x9E", "stra\xC3", "stra"}, "stra\xC3", 2},
        {"starts inside a letter that lowering shortens", {"STRA\xE1\xBA\x9E" "E", "\x9F" "e", "\x9E" "E"}, "\x9F" "e", 2},
        {"starts inside, ASCII anchor with a non-ASCII capital", {"\xC2\xB0I", "\xC2\xB0\xC4\xB0", "\xC4\xB0i"}, "\xB0i", 2},
        {"ends inside after the Kelvin sign", {"\xE2\x84\xAA\xC3\x96", "k\xC3", "K"}, "k\xC3", 2},
        {"letters after one whose forms differ in length", {"A\xE1\xBA\x9E" "BC\xC3\x96", "a\xC3\x9F" "bc\xC3\xB6", "abc\xC3\xB6"}, "a\xC3\x9F" "bc\xC3\xB6", 2},
        {"letters around a byte that is not UTF-8", {"\xC3\x96\x80" "AB", "\xC3\xB6\x80" "ab", "\xC3\xB6" "ab"}, "\xC3\xB6\x80" "ab", 2},
        {"letters around the Kelvin sign", {"\xC3\x96\xE2\x84\xAA" "A\xC3\x96", "\xC3\xB6" "ka\xC3\xB6"}, "\xC3\xB6" "ka\xC3\xB6", 2},
        {"encoded surrogate stays as bytes", {"\xED\xA0\x80" "A", "\xED\xA0\x80" "a"}, "\xED\xA0\x80" "a", 2},
        {"letter in the last bytes of the index", {"xx\xC3\x96"}, "\xC3\xB6", 1},
        {"letter cut by the end of the index", {"xx\xE1\xBA"}, "\xE1\xBA", 1},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Matching works on the bytes of the lowered name, so a needle may start or end inside a
        // character. The capital sharp s E1 BA 9E lowers to C3 9F, so the needle "\x9F" "e" hits
        // "STRA\xE1\xBA\x9E" "E" in the second byte of the lowered letter, and also hits "\x9F"
        // "e". It misses "\x9E" "E", whose key is 9E 65, so the count is 2.
        EXPECT_EQ(expectSameHits(indexOf(c.names), c.needle), c.hits);
    }
}

// Random names of every kind of piece above, searched for fixed needles and for random byte
// ranges of the keys of names in the index (so needles start and end anywhere, inside
// characters too, and hit at least once).
TEST(NameScanTest, RandomNonAsciiNeedlesAgreeWithThePlainMatcher) {
    std::mt19937_64 random(20261221);
    const std::vector<std::string> pieces = {"a",
                                             "E",
                                             "i",
                                             "I",
                                             "k",
                                             "s",
                                             "S",
                                             "-",
                                             "\xC3\xB6",
                                             "\xC3\x96",
                                             "\xC3\x9F",
                                             "\xE1\xBA\x9E",
                                             "\xC4\xB0",
                                             "\xE2\x84\xAA",
                                             "\xC3\xA5",
                                             "\xC3\x85",
                                             "\xE2\x84\xAB",
                                             "\xCF\x89",
                                             "\xCE\xA9",
                                             "\xE2\x84\xA6",
                                             "\xC8\xBA",
                                             "\xE2\xB1\xA5",
                                             "\xC7\x84",
                                             "\xC7\x85",
                                             "\xC7\x86",
                                             "\xD0\x96",
                                             "\xD0\xB6",
                                             "\xE6\x96\x87",
                                             "\xF0\x90\x90\x80",
                                             "\xF0\x90\x90\xA8",
                                             "\xFF",
                                             "\xC3",
                                             "\x80",
                                             "\xE1\xBA",
                                             "\xED\xA0\x80"};
    // These are searched in each round whether or not a name contains them, so needles without
    // hits are covered too.
    const std::vector<std::string> fixed = {"\xC3\xB6",
                                            "\xC3\x9F"
                                            "s",
                                            "\xC3\xA5",
                                            "\xCF\x89",
                                            "\xE2\xB1\xA5",
                                            "\xC7\x86",
                                            "\xD0\xB6",
                                            "\xE6\x96\x87",
                                            "\xF0\x90\x90\xA8",
                                            "\xFF",
                                            "k\xC3",
                                            "\x9F"};
    // Joins 1 to 10 pieces, so the name is never empty. The needle code below depends on that: it
    // takes a remainder by the key's length, which must not be zero.
    const auto randomName = [&] {
        std::string name;
        const int parts = 1 + static_cast<int>(random() % 10);
        for (int p = 0; p < parts; ++p) name += pieces[random() % pieces.size()];
        return name;
    };
    int stops = 0;
    for (int round = 0; round < 40; ++round) {
        std::string index;
        appendRecord(index, "C:\\", -1);
        const int records = 1 + static_cast<int>(random() % 300);
        std::vector<std::string> names;
        for (int r = 0; r < records; ++r) {
            names.push_back(randomName());
            appendRecord(index, names.back(), 0);
        }
        std::vector<std::string> needles = fixed;
        while (needles.size() < fixed.size() + 12) {
            // The range is cut from the lowered key and not from the name, because a needle
            // holding a capital could match nothing.
            const std::string key = lowerName(names[random() % names.size()]);
            const std::size_t from = random() % key.size();
            // The length is 1 to 10 bytes but never runs past the key's end. With a 7-byte key and
            // from = 5, two bytes remain, so the length is 1 or 2.
            const std::size_t length = 1 + random() % std::min<std::size_t>(10, key.size() - from);
            needles.push_back(key.substr(from, length));
        }
        for (const std::string& needle : needles) {
            bool stopped = false;
            expectSameHits(index, needle, &stopped);
            stops += stopped ? 1 : 0;
        }
    }
    // Without this check the rounds could all stay below the limit, and agreement on where to stop
    // would go untested.
    EXPECT_GT(stops, 0);  // the 100th-hit stop was reached too
}

// The names hit0 to hit149 all contain the needle and the root does not, so the 100th hit is hit99
// and 50 names remain after it.
TEST(NameScanTest, HundredthHitStopsEveryMethodAtTheSameRecord) {
    std::vector<std::string> names;
    for (int i = 0; i < 150; ++i) names.push_back("hit" + std::to_string(i));
    const std::string index = indexOf(names);
    EXPECT_EQ(expectSameHits(index, "hit"), HitList::kLimit);
    HitList best;
    findHits(viewOf(index), "hit", best);
    EXPECT_TRUE(best.stopped);
    // At the limit scanIndex answers with the code kTooMany, even for a full search.
    EXPECT_EQ(scanIndex(viewOf(index), "hit", true).code, kTooMany);
    // 99 hits are listed in full, narrowed to the exact names when not a full search.
    names.resize(99);
    // Both replacements still contain "hit", so the total stays 99. They are the two names whose
    // lowered form equals the whole needle, so the search that is not full returns just these,
    // with their stored case kept in the paths.
    names[10] = "HIT";
    names[50] = "hit";
    const std::string ninetyNine = indexOf(names);
    EXPECT_EQ(expectSameHits(ninetyNine, "hit"), 99u);
    EXPECT_EQ(scanIndex(viewOf(ninetyNine), "hit", true).paths.size(), 99u);
    EXPECT_EQ(scanIndex(viewOf(ninetyNine), "hit", false).paths,
              (std::vector<std::string>{"C:\\HIT", "C:\\hit"}));
}

// Damaged files: an empty name ends the scan, a record cut short by the end of the file, and
// length bytes that disagree. The vector scans must stop and read exactly where the plain does.
TEST(NameScanTest, DamagedIndexesReadAsThePlainScanReadsThem) {
    std::string endMark = indexOf({"abc", "xabc"});
    // The explicit length 6 is needed: built from the literal alone, the string would end at its
    // first zero byte and add nothing.
    endMark += std::string("\0\0\0\0\0\0", 6);  // a record with an empty name
    // substr(9) drops the root record and leaves one more "abc" record after the empty name. It
    // would be a third hit if the scan went on, so the expected 2 proves that it stopped.
    endMark += indexOf({"abc"}).substr(9);
    EXPECT_EQ(expectSameHits(endMark, "abc"), 2u);
    std::string zeroPrefix = indexOf({"abc", "zzz", "abc"});
    // 9 bytes of root, 9 of the first "abc" record, then byte 5 of the "zzz" record, its second
    // length byte. The last "abc" comes after the name that now reads as empty, so only the first
    // one counts.
    zeroPrefix[9 + 9 + 5] = 0;  // "zzz" keeps its length but its name reads as empty
    EXPECT_EQ(expectSameHits(zeroPrefix, "abc"), 1u);

    std::string cut = indexOf({"abc", "zzabczz"});
    cut.resize(cut.size() - 2);  // the file ends inside the last name: "zzabc"
    // The shortened name is still searched up to the end of the file, so "zzabc" gives the second
    // hit. "abcz" finds nothing because its last letter was cut off.
    EXPECT_EQ(expectSameHits(cut, "abc"), 2u);
    EXPECT_EQ(expectSameHits(cut, "abcz"), 0u);

    std::string prefix = indexOf({"abcdef", "ghi"});
    // The two length bytes do different jobs: the second limits the name that is searched, so
    // "def" is not found, while the step to the next record still covers all six letters, so "ghi"
    // is.
    prefix[9 + 5] = 3;  // second length byte says 3: the name reads as "abc", the record stays long
    EXPECT_EQ(expectSameHits(prefix, "def"), 0u);
    EXPECT_EQ(expectSameHits(prefix, "abc"), 1u);
    EXPECT_EQ(expectSameHits(prefix, "ghi"), 1u);

    // The whole index is 27 bytes: root 0 to 8, "abc" 9 to 17, "bcd" from 18. Sizes 0 to 19
    // therefore cover an empty index, cuts inside the root, inside a record's leading bytes and
    // inside a name, and cuts exactly between records. No count is expected, only that the methods
    // agree.
    for (std::size_t size = 0; size < 20; ++size)
        expectSameHits(indexOf({"abc", "bcd"}).substr(0, size), "bc");
}

}  // namespace
}  // namespace kavro
