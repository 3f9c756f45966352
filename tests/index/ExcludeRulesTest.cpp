/*
 * Checks the rules that leave folders out of the index, first by asking ExcludeRules directly
 * about names, patterns and bad input, then by building real indexes. The build tests create a
 * folder tree in a temporary directory, run RebuildIndex over it with a set of rules and decode
 * the resulting file into paths. Name rules are matched against a folder's own name, while path
 * rules identify the folder itself, however it was spelled. The last test compares a random tree
 * with an independent walk and requires identical bytes from different numbers of threads.
 */
#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "IndexPaths.h"
#include "SameBytes.h"
#include "TempDir.h"
#include "index/ExcludeRules.h"
#include "index/IndexBuilder.h"
#include "index/IndexError.h"
#include "index/IndexFile.h"

namespace kavro {
namespace {

using test::readBytes;
using test::TempDir;
using test::writeBytes;

TEST(ExcludeRulesNames, MatchWithoutRegardToCaseAsTheSearchDoes) {
    struct Case {
        const char* pattern;
        const char* name;
        bool excluded;
    };
    const Case cases[] = {
        {"node_modules", "node_modules", true},
        {"node_modules", "Node_Modules", true},
        {"NODE_MODULES", "node_modules", true},
        {"node_modules", "node_modules2", false},  // a whole name, not a part of one
        {"node_modules", "my_node_modules", false},
        {"*.egg-info", "Foo.EGG-INFO", true},
        {"*.egg-info", "foo.egg-info.bak", false},
        {"build-*", "build-", true},  // * also stands for nothing
        {"build-*", "rebuild-x", false},
        {"*a*b*", "xaybz", true},
        {"*a*b*", "xbya", false},
        {"a*a", "a", false},  // the two a's cannot be one
        {"a*a", "aXa", true},
        {"?", "a", true},
        {"?", "ab", false},
        {"?", "\xc3\xa9", true},  // one character of two bytes
        {"??", "\xc3\xa9", false},
        {"caf?", "CAF\xc3\x89", true},
        {"*", "anything at all", true},
        // The search's lower case: simple mappings of single characters, nothing more.
        {"\xc3\xa4rger", "\xc3\x84RGER", true},  // Ä
        {"kelvin",
         "\xe2\x84\xaa"
         "elvin",
         true},                                 // Kelvin sign lowers to k
        {"istanbul", "\xc4\xb0stanbul", true},  // capital I with dot lowers to i
        {"stra\xc3\x9f"
         "e",
         "STRASSE", false},  // no case folding of sharp s
        // Bytes that are not UTF-8 are each one character, compared as they are.
        {"??abc",
         "\xff\xfe"
         "abc",
         true},
        {"\xff*",
         "\xff"
         "x",
         true},
        {"\xff*",
         "\xfe"
         "x",
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.pattern) + " / " + c.name);
        // Fresh rules for each case, so a pattern cannot match on behalf of a later one.
        ExcludeRules rules;
        rules.addName(c.pattern);
        EXPECT_EQ(rules.excludesName(c.name), c.excluded);
    }
}

TEST(ExcludeRulesNames, ManyNamesAndPatternsTogether) {
    ExcludeRules rules;
    // Adds name0 to name999, which makes name1000 below the first name outside the set; it also
    // shows that name100 does not match as a mere beginning.
    for (int i = 0; i < 1000; ++i) rules.addName("name" + std::to_string(i));
    rules.addName("*.tmp");
    rules.addName("cache-?");
    EXPECT_TRUE(rules.excludesName("NAME999"));
    EXPECT_TRUE(rules.excludesName("x.TMP"));
    EXPECT_TRUE(rules.excludesName("cache-7"));
    EXPECT_FALSE(rules.excludesName("name1000"));
    EXPECT_FALSE(rules.excludesName("cache-77"));
}

TEST(ExcludeRulesInput, BadNamesAndPathsAreRefusedWithTheReason) {
    ExcludeRules rules;
    // An empty name is ignored without an error, unlike the empty path further down, which is
    // refused.
    rules.addName("");
    EXPECT_TRUE(rules.empty());
    // Returns the text of the IndexError that add throws. If nothing is thrown, "no error" fails
    // the comparison with a readable difference.
    const auto message = [&](auto&& add) -> std::string {
        try {
            add();
        } catch (const IndexError& e) {
            return e.what();
        }
        return "no error";
    };
    TempDir dir;
    writeBytes(dir.file("file"), "x");
    EXPECT_EQ(message([&] { rules.addName("a/b"); }),
              "Excluded name \"a/b\" holds a /, so it is no folder name; leave a folder out by "
              "its path instead");
    EXPECT_EQ(message([&] { rules.addPath("var/cache"); }),
              "Excluded folder \"var/cache\" is not an absolute path (it must begin with /)");
    EXPECT_EQ(message([&] { rules.addPath(""); }),
              "Excluded folder \"\" is not an absolute path (it must begin with /)");
    EXPECT_EQ(message([&] { rules.addPath(dir.file("file")); }),
              "Excluded folder \"" + dir.file("file") + "\" is not a folder");
    // A folder that is not there leaves nothing out: no walk can meet it.
    EXPECT_FALSE(rules.addPath(dir.file("missing")));
    // A path that continues below a plain file cannot exist either, and counts as missing instead
    // of raising an error.
    EXPECT_FALSE(rules.addPath(dir.file("file/below")));
    // Still empty after all the calls above: neither a refused entry nor a missing folder leaves a
    // rule behind.
    EXPECT_TRUE(rules.empty());
    std::vector<std::string> missing;
    // Only the report matters here, so the returned rules are dropped. dir.path() exists and must
    // not be listed as missing.
    ExcludeRules::fromLists({"x"}, {dir.path(), dir.file("missing")}, &missing);
    EXPECT_EQ(missing, std::vector<std::string>{dir.file("missing")});
}

using test::indexPaths;

// The indexed tree and the data folder lie side by side in one temporary directory, so the index
// file is not inside the tree being walked. All builds of a test write to the same index path, and
// reading it gives the latest build.
class ExcludeBuildTest : public ::testing::Test {
  protected:
    void SetUp() override {
        m_tree = m_dir.file("tree");
        ASSERT_EQ(::mkdir(m_tree.c_str(), 0755), 0);
        ASSERT_EQ(::mkdir(m_dir.file("data").c_str(), 0755), 0);
    }

    void makeDirs(const std::vector<std::string>& relative) {
        for (const std::string& r : relative) std::filesystem::create_directories(m_tree + "/" + r);
    }

    // The index bytes of drive C = folder, built with the rules and threads.
    std::string build(const ExcludeRules& rules, unsigned threads, std::string drives = "C",
                      std::vector<std::string> folders = {}) {
        if (folders.empty()) folders.push_back(m_tree);
        BuildRequest r;
        r.drives = drives;
        r.indexPath = m_dir.file("data/Kavro.dat");
        // Drive letters index the folder list: 'C' takes element 0 and 'D' element 1. A letter
        // beyond the list makes at() throw. The lambda refers to the local folders, which outlive
        // the rebuild.
        r.resolveDrive = [&](char letter) -> std::optional<std::string> {
            return folders.at(static_cast<std::size_t>(letter - 'C'));
        };
        r.threads = threads;
        r.exclude = &rules;
        RebuildIndex(r);
        return readBytes(r.indexPath);
    }

    // The returned bytes are not needed; the paths are decoded from the file that build() has just
    // written.
    std::vector<std::string> paths(const ExcludeRules& rules, unsigned threads = 1) {
        build(rules, threads);
        return indexPaths(m_dir.file("data/Kavro.dat"));
    }

    // For tests that ask which paths are present and not in what order the index holds them.
    std::vector<std::string> sorted(std::vector<std::string> v) {
        std::sort(v.begin(), v.end());
        return v;
    }

    TempDir m_dir;
    std::string m_tree;
};

TEST_F(ExcludeBuildTest, ExcludedNamesAreNeitherRecordedNorEntered) {
    makeDirs({"a/node_modules/pkg/lib", "a/Node_Modules", "a/keep", "b/__pycache__/x",
              "c/build-1/out", "c/rebuild-1", "d/node_modules.bak"});
    // A plain file whose name fits build-*. The expected list names folders only, so it has to be
    // absent in either case.
    writeBytes(m_tree + "/c/build-file", "x");
    ExcludeRules rules;
    rules.addName("node_modules");
    rules.addName("__PYCACHE__");
    rules.addName("build-*");
    // The expected list is the same for a single thread and for several. C:\c\rebuild-1 stays
    // because build-* must match from the start of the name, and the folders below an excluded
    // one, such as pkg and lib, are gone with it.
    for (const unsigned threads : {1u, 3u}) {
        SCOPED_TRACE("threads " + std::to_string(threads));
        EXPECT_EQ(
            sorted(paths(rules, threads)),
            (std::vector<std::string>{"C:\\", "C:\\a", "C:\\a\\keep", "C:\\b", "C:\\c",
                                      "C:\\c\\rebuild-1", "C:\\d", "C:\\d\\node_modules.bak"}));
    }
}

TEST_F(ExcludeBuildTest, PathsMatchTheFolderItselfThroughSymbolicLinks) {
    makeDirs({"x/deep/below", "x/other", "y/z"});
    // The link lies outside the tree and points to x/deep, so the rule can work only if it follows
    // the link to the folder.
    ASSERT_EQ(::symlink((m_tree + "/x/deep").c_str(), m_dir.file("link").c_str()), 0);
    ExcludeRules rules;
    // Through a link, with a trailing slash and a dot: each names one folder.
    ASSERT_TRUE(rules.addPath(m_dir.file("link")));
    ASSERT_TRUE(rules.addPath(m_tree + "/./y/z/"));
    // x/deep takes x/deep/below with it, and y stays although its only subfolder is left out.
    EXPECT_EQ(sorted(paths(rules)),
              (std::vector<std::string>{"C:\\", "C:\\x", "C:\\x\\other", "C:\\y"}));
}

TEST_F(ExcludeBuildTest, AnExcludedDriveRootKeepsItsRecordAndLosesItsContents) {
    makeDirs({"a/b", "c"});
    // The second drive's root folder is really called "other", the same text as the name rule
    // added below, and its contents must still be recorded.
    const std::string other = m_dir.file("other");
    std::filesystem::create_directories(other + "/kept/too");
    ExcludeRules rules;
    ASSERT_TRUE(rules.addPath(m_tree));
    // A name never leaves out a drive root: the root has no name of its own in the index.
    rules.addName("other");
    for (const unsigned threads : {1u, 4u}) {
        SCOPED_TRACE("threads " + std::to_string(threads));
        build(rules, threads, "CD", {m_tree, other});
        EXPECT_EQ(indexPaths(m_dir.file("data/Kavro.dat")),
                  (std::vector<std::string>{"C:\\", "D:\\", "D:\\kept", "D:\\kept\\too"}));
    }
}

// An excluded mount root is found from its mount point, where the listing's inode is that of
// the folder underneath.
TEST_F(ExcludeBuildTest, AnExcludedMountRootIsNotRecorded) {
    struct stat dev {
    }, sub{};
    std::string mounted;
    for (const char* name : {"pts", "shm", "mqueue"}) {
        const std::string path = std::string("/dev/") + name;
        // A device number different from that of /dev marks a mount point. lstat does not follow
        // links, so a symbolic link to a folder elsewhere fails S_ISDIR. The first name that
        // qualifies is kept.
        if (mounted.empty() && ::stat("/dev", &dev) == 0 && ::lstat(path.c_str(), &sub) == 0 &&
            S_ISDIR(sub.st_mode) && sub.st_dev != dev.st_dev)
            mounted = name;
    }
    if (mounted.empty()) GTEST_SKIP() << "no mount point inside /dev";
    ExcludeRules none;
    ExcludeRules rules;
    ASSERT_TRUE(rules.addPath("/dev/" + mounted));
    const auto has = [&](const ExcludeRules& r) {
        build(r, 1, "C", {"/dev"});
        const std::vector<std::string> all = indexPaths(m_dir.file("data/Kavro.dat"));
        return std::find(all.begin(), all.end(), "C:\\" + mounted) != all.end();
    };
    // The build without rules shows that the folder would be recorded, so its absence in the
    // second build is the work of the rule.
    EXPECT_TRUE(has(none));
    EXPECT_FALSE(has(rules));
}

TEST_F(ExcludeBuildTest, SameBytesForEveryThreadCountWithExclusions) {
    // A random tree in which some folders are named to be left out and some are left out by
    // their place, at every depth.
    static const char* const kNames[] = {"src",  "Node_Modules", "lib",     "tmp1",    "TMP22",
                                         "data", "docs",         "cache-x", "Cache-Y", "out"};
    // The seed is fixed and the engine's sequence is set by the C++ standard, so with plain
    // remainders the same tree arises on every run.
    std::mt19937 random(7);
    // The empty string stands for the tree's root, so the first folders are made directly below
    // it.
    std::vector<std::string> all{""};
    for (int i = 0; i < 4000; ++i) {
        const std::string parent = all[random() % all.size()];
        // A parent with 10 slashes may still get a child but one with 11 may not, so the tree is
        // at most 11 levels deep.
        if (std::count(parent.begin(), parent.end(), '/') > 10) continue;
        // The added digit runs from 0 to 6 and completes the patterns: "Node_Modules" with 4 fits
        // node_modules?, and "cache-x" with 3 fits cache-?3, while "cache-x2" stays in.
        const std::string path = parent + "/" + kNames[random() % 10] + std::to_string(i % 7);
        std::filesystem::create_directories(m_tree + path);
        all.push_back(path);
    }
    const std::vector<std::string> patterns{"node_modules?", "tmp*", "cache-?3"};
    ExcludeRules rules;
    std::set<std::pair<dev_t, ino_t>> folders;
    for (const std::string& p : patterns) rules.addName(p);
    // Starts at 1 because element 0 is the root, whose exclusion would empty the index. With steps
    // of 97, at most 42 of up to 4001 entries are excluded by path.
    for (std::size_t i = 1; i < all.size(); i += 97) {
        const std::string path = m_tree + all[i];
        struct stat st {};
        if (::stat(path.c_str(), &st) != 0) continue;
        ASSERT_TRUE(rules.addPath(path));
        folders.insert({st.st_dev, st.st_ino});
    }
    std::vector<std::string> expected{"C:\\"};
    // The expected index, found independently: fnmatch for the names, lstat for the identities.
    test::referenceWalk(
        m_tree, "C:\\", expected, [&](const std::string& name, const struct stat& st) {
            // Device and inode together identify a folder without regard to its path, so the
            // reference walk needs no path comparison of its own.
            return folders.count({st.st_dev, st.st_ino}) != 0 ||
                   std::any_of(patterns.begin(), patterns.end(), [&](const std::string& p) {
                       return ::fnmatch(p.c_str(), name.c_str(), FNM_CASEFOLD) == 0;
                   });
        });
    ASSERT_LT(expected.size(), all.size());

    const std::string one = build(rules, 1);
    // Compared without sorting, so the order of the records is checked too. It must come before
    // the loop, whose builds replace the file.
    EXPECT_EQ(indexPaths(m_dir.file("data/Kavro.dat")), expected);
    for (const unsigned threads : {2u, 3u, 8u, 0u}) {
        // Threads may be scheduled differently each time, so each count is built three times and
        // compared with the bytes of the single-threaded build.
        for (int round = 0; round < 3; ++round) {
            SCOPED_TRACE("threads " + std::to_string(threads) + " round " + std::to_string(round));
            EXPECT_TRUE(test::sameBytes(build(rules, threads), one));
        }
    }
}

}  // namespace
}  // namespace kavro
