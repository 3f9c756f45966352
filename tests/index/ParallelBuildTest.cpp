#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "FullDisk.h"
#include "SameBytes.h"
#include "TempDir.h"
#include "index/BuildHooks.h"
#include "index/FolderListing.h"
#include "index/IndexBuilder.h"
#include "index/IndexCheck.h"
#include "index/IndexError.h"
#include "index/OutputSink.h"

// The index must not depend on the number of threads that build it: every thread count writes
// the bytes of the one-thread walk (each drive's root, then depth-first pre-order in enumeration
// order), with the same counts.
namespace kavro {
namespace {

using test::childStatus;
using test::exitedWith;
using test::FullDisk;
using test::openDescriptors;
using test::readBytes;
using test::TempDir;

const unsigned kThreadCounts[] = {1, 2, 4, 8, 0};  // 0: the default, all cores up to 16

// Returns an open descriptor of the new folder, which the caller must close, or -1 if either step
// fails. Working relative to dirFd means deep chains need no long path.
int mkdirAt(int dirFd, const std::string& name) {
    if (::mkdirat(dirFd, name.c_str(), 0755) != 0) return -1;
    return ::openat(dirFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

// A random tree: fan-out 0 to 30, up to 12 levels, dot-named folders with subtrees, empty
// files, links that loop back, and some folders whose names the seam below refuses.
void randomTree(int dirFd, std::mt19937& random, int depth, int& budget) {
    static const char kChars[] =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 -_";
    // Two of three folders become leaves, since the second draw turns the fan-out into 0. That can
    // happen at the root too, so callers repeat the call until the budget is spent.
    const int fanOut = depth >= 12 ? 0 : static_cast<int>(random() % 31) * (random() % 3 == 0);
    // The budget is shared by the whole recursion and drops only after a child's subtree is done.
    // With 1 left, a child that makes one folder brings it to 0 and this loop then to -1, so tests
    // must ask for > 0, not for != 0.
    for (int i = 0; i < fanOut && budget > 0; ++i, --budget) {
        std::string name = random() % 50 == 0 ? "." : "";
        // The word goes after a possible dot, and refusingOpen compares from the first character:
        // "deny..." is refused, ".deny..." is opened normally.
        if (random() % 40 == 0) name += random() % 2 ? "deny" : "gone";
        const int length = 3 + static_cast<int>(random() % 18);
        // The - 1 leaves out the terminating null, which would cut the name short in c_str().
        while (static_cast<int>(name.size()) < length)
            name += kChars[random() % (sizeof kChars - 1)];
        name += std::to_string(budget);  // unique in the whole tree
        const int child = mkdirAt(dirFd, name);
        ASSERT_GE(child, 0) << name;
        if (random() % 4 == 0) {
            ::close(::openat(child, "file", O_CREAT | O_WRONLY | O_CLOEXEC, 0644));
        }
        if (random() % 50 == 0) {
            ASSERT_EQ(::symlinkat("..", child, "up"), 0);
        }
        randomTree(child, random, depth + 1, budget);
        ::close(child);
    }
}

// Refused and vanished folders, as the walk would meet them on disk.
int refusingOpen(int dirFd, const char* name) {
    // An error comes back as a negative errno value, which cannot be mistaken for a descriptor.
    if (std::strncmp(name, "deny", 4) == 0) return -EACCES;
    if (std::strncmp(name, "gone", 4) == 0) return -ENOENT;
    return openSubFolder(dirFd, name);
}

class ParallelBuildTest : public ::testing::Test {
  protected:
    void SetUp() override {
        m_tree = m_dir.file("tree");
        m_data = m_dir.file("data");
        ASSERT_EQ(::mkdir(m_tree.c_str(), 0755), 0);
        ASSERT_EQ(::mkdir(m_data.c_str(), 0755), 0);
    }

    int openTree() const { return ::open(m_tree.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); }

    struct Build {
        std::string bytes;
        BuildResult result;
        uint64_t progressFolders = 0;
    };

    // Repeated builds with one thread count replace the same file; other counts have their own. If
    // RebuildIndex throws, the exception passes straight to the caller and no Build is returned.
    Build build(const std::string& drives, const std::string& folder, unsigned threads,
                const BuildHooks* hooks = nullptr) {
        BuildProgress progress;
        BuildRequest r;
        r.drives = drives;
        r.indexPath = m_data + "/Kavro-" + std::to_string(threads) + ".dat";
        // The drive letter is ignored, so every letter leads to the same folder and "CC" indexes
        // it twice.
        r.resolveDrive = [folder](char) -> std::optional<std::string> { return folder; };
        r.threads = threads;
        r.progress = &progress;
        r.hooks = hooks;
        Build b;
        b.result = RebuildIndex(r);
        b.bytes = readBytes(r.indexPath);
        b.progressFolders = progress.foldersWritten();
        return b;
    }

    // Builds with every thread count and compares each with the one-thread build.
    void expectSameForEveryThreadCount(const std::string& drives, const std::string& folder,
                                       const BuildHooks* hooks = nullptr) {
        const long fdsBefore = openDescriptors();
        const Build one = build(drives, folder, 1, hooks);
        ASSERT_GT(one.bytes.size(), 9u);
        EXPECT_EQ(one.progressFolders, one.result.folders);
        // What a build writes is never taken for damage.
        const std::vector<unsigned char> bytes(one.bytes.begin(), one.bytes.end());
        EXPECT_EQ(firstDamage(IndexView(bytes.data(), bytes.size())), std::nullopt);
        for (const unsigned threads : kThreadCounts) {
            SCOPED_TRACE("threads " + std::to_string(threads));
            // Several rounds: the split points depend on timing.
            for (int round = 0; round < 3; ++round) {
                const Build b = build(drives, folder, threads, hooks);
                EXPECT_TRUE(test::sameBytes(b.bytes, one.bytes))
                    << "index differs in round " << round;
                EXPECT_EQ(b.result.folders, one.result.folders);
                EXPECT_EQ(b.result.unreadable, one.result.unreadable);
                EXPECT_EQ(b.progressFolders, one.result.folders);
            }
        }
        EXPECT_EQ(openDescriptors(), fdsBefore);
    }

    // The build with these hooks fails with text, leaves no descriptor open and keeps the index
    // of the same thread count as it was (good).
    void expectFailureKeepsTheIndex(unsigned threads, const BuildHooks& hooks, const char* text,
                                    const std::string& good) {
        const long fdsBefore = openDescriptors();
        try {
            build("C", m_tree, threads, &hooks);
            ADD_FAILURE() << "the build did not fail";
        } catch (const IndexError& e) {
            EXPECT_STREQ(e.what(), text);
        }
        EXPECT_EQ(openDescriptors(), fdsBefore);
        EXPECT_TRUE(test::sameBytes(
            readBytes(m_data + "/Kavro-" + std::to_string(threads) + ".dat"), good));
    }

    // Counts every entry in the folder, whatever its name, so a leftover beside the indexes raises
    // the number.
    std::size_t dataFiles() const {
        std::size_t files = 0;
        for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(m_data)) ++files;
        return files;
    }

    TempDir m_dir;
    std::string m_tree;
    std::string m_data;
};

TEST_F(ParallelBuildTest, SameBytesForEveryThreadCountOnGeneratedTrees) {
    struct Shape {
        const char* what;
        std::function<void(int rootFd)> make;
    };
    const std::vector<Shape> shapes = {
        {"random tree",
         [](int fd) {
             std::mt19937 random(42);
             int budget = 6000;
             while (budget > 0) randomTree(fd, random, 0, budget);
         }},
        {"one wide folder (several directory reads)",
         [](int fd) {
             const int wide = mkdirAt(fd, "wide");
             for (int i = 0; i < 3000; ++i)
                 ::close(mkdirAt(wide, "folder-with-a-longer-name-" + std::to_string(i)));
             ::close(wide);
             ::close(mkdirAt(fd, "after"));
         }},
        {"deep chain with a sibling on every level (reopened ancestors)",
         [](int fd) {
             int at = ::dup(fd);
             for (int i = 0; i < 700; ++i) {
                 ::close(mkdirAt(at, "side" + std::to_string(i)));
                 const int next = mkdirAt(at, "d");
                 ::close(::openat(at, "f", O_CREAT | O_WRONLY | O_CLOEXEC, 0644));
                 ::close(at);
                 at = next;
             }
             ::close(at);
         }},
        {"chain of single folders",
         [](int fd) {
             int at = ::dup(fd);
             for (int i = 0; i < 400; ++i) {
                 const int next = mkdirAt(at, "only");
                 ::close(at);
                 at = next;
             }
             ::close(at);
         }},
    };
    for (const Shape& shape : shapes) {
        SCOPED_TRACE(shape.what);
        std::filesystem::remove_all(m_tree);
        ASSERT_EQ(::mkdir(m_tree.c_str(), 0755), 0);
        const int fd = openTree();
        ASSERT_GE(fd, 0);
        shape.make(fd);
        ::close(fd);
        expectSameForEveryThreadCount("C", m_tree);
        // Every few records written out, or moved to the spill file by the parts that wait.
        BuildHooks smallPieces;
        smallPieces.walkPieceBytes = 64;
        expectSameForEveryThreadCount("C", m_tree, &smallPieces);
        EXPECT_TRUE(test::sameBytes(build("C", m_tree, 1, &smallPieces).bytes,
                                    build("C", m_tree, 1).bytes));
    }
}

TEST_F(ParallelBuildTest, RefusedAndVanishedFoldersAreCountedTheSameWay) {
    const int fd = openTree();
    ASSERT_GE(fd, 0);
    std::mt19937 random(7);
    int budget = 4000;
    while (budget > 0) randomTree(fd, random, 0, budget);
    ::close(fd);
    BuildHooks hooks;
    hooks.openFolder = refusingOpen;
    const Build one = build("C", m_tree, 1, &hooks);
    // Shows that the hook really refused something; otherwise the comparison below would prove
    // nothing about refusals.
    EXPECT_GT(one.result.unreadable, 0u);
    expectSameForEveryThreadCount("C", m_tree, &hooks);
}

TEST_F(ParallelBuildTest, DriveTwiceGivesTwoRootsWithTheirSubtrees) {
    const int fd = openTree();
    ASSERT_GE(fd, 0);
    std::mt19937 random(3);
    int budget = 2000;
    while (budget > 0) randomTree(fd, random, 0, budget);
    ::close(fd);
    const Build once = build("C", m_tree, 4);
    const Build twice = build("CC", m_tree, 4);
    // The exact factor also means that nothing is written just once per file: a fixed part of 10
    // bytes would make the doubled index 10 bytes short of this.
    EXPECT_EQ(twice.bytes.size(), 2 * once.bytes.size());
    expectSameForEveryThreadCount("CC", m_tree);
}

TEST_F(ParallelBuildTest, MountPointsInsideDevAreRecordedTheSameWay) {
    struct stat dev {
    }, sub{};
    bool mounted = false;
    for (const char* name : {"pts", "shm", "mqueue"}) {
        // A different st_dev marks a mount point. lstat keeps a link to a folder elsewhere from
        // counting as one, and a single hit is enough.
        mounted = mounted || (::stat("/dev", &dev) == 0 &&
                              ::lstat((std::string("/dev/") + name).c_str(), &sub) == 0 &&
                              S_ISDIR(sub.st_mode) && sub.st_dev != dev.st_dev);
    }
    if (!mounted) GTEST_SKIP() << "no mount point inside /dev";
    expectSameForEveryThreadCount("C", "/dev");
}

TEST_F(ParallelBuildTest, OutputFailureEndsEveryThreadAndKeepsTheOldIndex) {
    const int fd = openTree();
    ASSERT_GE(fd, 0);
    std::mt19937 random(11);
    int budget = 20000;
    while (budget > 0) randomTree(fd, random, 0, budget);
    ::close(fd);
    struct Failure {
        const char* what;
        std::size_t room;
        int64_t limit;
        const char* text;
    };
    for (const unsigned threads : kThreadCounts) {
        SCOPED_TRACE("threads " + std::to_string(threads));
        const Build good = build("C", m_tree, threads);
        ASSERT_GT(good.bytes.size(), 300000u);
        const Failure failures[] = {
            {"disk full at once", 0, kMaxIndexBytes, "Disk full"},
            {"disk full midway", good.bytes.size() / 2, kMaxIndexBytes, "Disk full"},
            {"size limit midway", SIZE_MAX, static_cast<int64_t>(good.bytes.size() / 3),
             "Index file too large: it must stay below 2 GiB"},
        };
        for (const Failure& f : failures) {
            SCOPED_TRACE(f.what);
            BuildHooks hooks;
            hooks.makeOutput = [&f](int) { return std::make_unique<FullDisk>(f.room); };
            hooks.maxIndexBytes = f.limit;
            expectFailureKeepsTheIndex(threads, hooks, f.text, good.bytes);
        }
    }
    EXPECT_EQ(dataFiles(), 2 * std::size(kThreadCounts))  // each index with its drive table
        << "a temporary file was left behind";
}

// Failing to open a folder skips it only when the folder itself cannot be read; running out of
// descriptors or memory, or an input/output error, fails the whole build and keeps the old index.
TEST_F(ParallelBuildTest, OnlyUnreadableFoldersAreSkippedOtherErrorsFailTheBuild) {
    const int fd = openTree();
    ASSERT_GE(fd, 0);
    std::mt19937 random(5);
    int budget = 3000;
    while (budget > 0) randomTree(fd, random, 0, budget);
    ::close(fd);
    static int injected = 0;
    BuildHooks hooks;
    hooks.openFolder = [](int dirFd, const char* name) {
        return std::strncmp(name, "deny", 4) == 0 ? -injected : openSubFolder(dirFd, name);
    };
    struct Case {
        int error;
        const char* text;  // nullptr: the folder is skipped and the build succeeds
    };
    const Case cases[] = {
        {EACCES, nullptr},
        {ENOENT, nullptr},
        {ENOTDIR, nullptr},
        {ELOOP, nullptr},
        // A folder whose filesystem is gone: a disconnected FUSE mount (sshfs, gvfs), an NFS
        // folder deleted on the server. One such mount must not stop every build.
        {ENOTCONN, nullptr},
        {ESTALE, nullptr},
        {EMFILE, "Too many open files"},
        {ENFILE, "Too many open files"},
        {ENOMEM, "Out of memory"},
        {EIO, "I/O error 5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::strerror(c.error));
        injected = c.error;
        if (!c.text) {
            const Build one = build("C", m_tree, 1, &hooks);
            EXPECT_GT(one.result.unreadable, 0u);
            expectSameForEveryThreadCount("C", m_tree, &hooks);
            continue;
        }
        for (const unsigned threads : kThreadCounts) {
            SCOPED_TRACE("threads " + std::to_string(threads));
            const Build good = build("C", m_tree, threads);
            expectFailureKeepsTheIndex(threads, hooks, c.text, good.bytes);
        }
        EXPECT_EQ(dataFiles(), 2 * std::size(kThreadCounts))  // each index with its drive table
            << "a temporary file was left behind";
    }
}

// With a hard limit of 64 or even 16 descriptors (which the build cannot raise) every thread count
// must still index every folder of deep chains with siblings on every level and of wide folders.
TEST_F(ParallelBuildTest, LowHardDescriptorLimitStillIndexesEveryFolder) {
    const int fd = openTree();
    ASSERT_GE(fd, 0);
    for (int chain = 0; chain < 32; ++chain) {
        int at = mkdirAt(fd, "chain" + std::to_string(chain));
        for (int level = 0; level < 100; ++level) {
            ::close(mkdirAt(at, "side" + std::to_string(level)));
            const int next = mkdirAt(at, "d");
            ::close(at);
            at = next;
        }
        ::close(at);
    }
    const int wide = mkdirAt(fd, "wide");
    for (int i = 0; i < 300; ++i) {
        const int child = mkdirAt(wide, "w" + std::to_string(i));
        for (int k = 0; k < 3; ++k) ::close(mkdirAt(child, "x" + std::to_string(k)));
        ::close(child);
    }
    ::close(wide);
    ::close(fd);
    const Build one = build("C", m_tree, 1);

    const std::pair<rlim_t, unsigned> runs[] = {{64, 1}, {64, 16}, {16, 1}, {16, 16}};
    for (const auto& [limit, threads] : runs) {
        SCOPED_TRACE("limit " + std::to_string(limit) + ", threads " + std::to_string(threads));
        const std::string index =
            m_data + "/low-" + std::to_string(limit) + "-" + std::to_string(threads) + ".dat";
        const int status = childStatus([&] {
            const struct rlimit low = {limit, limit};
            if (::setrlimit(RLIMIT_NOFILE, &low) != 0) return 10;
            BuildRequest r;
            r.drives = "C";
            r.indexPath = index;
            const std::string folder = m_tree;
            r.resolveDrive = [folder](char) -> std::optional<std::string> { return folder; };
            r.threads = threads;
            try {
                const BuildResult result = RebuildIndex(r);
                return result.unreadable == 0 ? 0 : 11;
            } catch (...) {
                return 12;
            }
        });
        EXPECT_TRUE(exitedWith(status, 0))
            << status << " (exit 11: folders went unread, 12: the build failed)";
        EXPECT_TRUE(test::sameBytes(readBytes(index), one.bytes));
    }
}

}  // namespace
}  // namespace kavro

namespace kavro {
namespace {

// A thread that takes over part of the walk opens the folder again by its path below the root: it
// gets the folder that was listed or nothing, never one that a link or a rename put in its place,
// however deep the folder lies.
TEST_F(ParallelBuildTest, AHandedOverFolderIsOpenedOnlyWhereItWasListed) {
    const int root = openTree();
    ASSERT_GE(root, 0);
    int a = mkdirAt(root, "a");
    ::close(mkdirAt(a, "b"));
    ::close(mkdirAt(root, "elsewhere"));
    // Deeper than one path can name (4096 bytes), which is opened a name at a time.
    std::string deep = "a";
    const std::string longName(200, 'n');
    int fd = ::dup(a);
    for (int i = 0; i < 30; ++i) {
        deep += "/" + longName;
        const int child = mkdirAt(fd, longName);
        ASSERT_GE(child, 0);
        ::close(fd);
        fd = child;
    }
    struct stat b {
    }, first{}, deepest{};
    ASSERT_EQ(::fstat(fd, &deepest), 0);
    ::close(fd);
    ::close(a);
    ASSERT_EQ(::fstatat(root, "a/b", &b, 0), 0);
    ASSERT_EQ(::fstatat(root, ("a/" + longName).c_str(), &first, 0), 0);

    const auto opens = [&](const std::string& relative, const struct stat& st) {
        const int opened = openFolderBelow(root, relative, st.st_dev, st.st_ino);
        if (opened >= 0) ::close(opened);
        return opened >= 0 ? 0 : -opened;
    };
    // A link where a folder is meant: ELOOP on the way, ENOTDIR as the folder itself.
    const auto isLink = [](int err) { return err == ELOOP || err == ENOTDIR; };
    EXPECT_EQ(opens("a/b", b), 0);
    EXPECT_EQ(opens(deep, deepest), 0);
    EXPECT_EQ(opens("a/" + longName, first), 0);
    EXPECT_EQ(opens("elsewhere", b), ENOENT);  // another folder in its place
    // a/b moved away, a link to it in its place: refused, though it leads to the same folder.
    ASSERT_EQ(::rename((m_tree + "/a/b").c_str(), (m_tree + "/elsewhere/b").c_str()), 0);
    ASSERT_EQ(::symlink("../elsewhere/b", (m_tree + "/a/b").c_str()), 0);
    EXPECT_PRED1(isLink, opens("a/b", b));
    // The same for a link on the way, also where the path is opened a name at a time.
    ASSERT_EQ(::rename((m_tree + "/a").c_str(), (m_tree + "/moved").c_str()), 0);
    ASSERT_EQ(::symlink("moved", (m_tree + "/a").c_str()), 0);
    EXPECT_PRED1(isLink, opens(deep, deepest));
    EXPECT_PRED1(isLink, opens("a/" + longName, first));
    ::close(root);
}

}  // namespace
}  // namespace kavro
