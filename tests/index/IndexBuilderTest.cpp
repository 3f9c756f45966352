/*
 * Builds indexes of real folder trees made in a temporary folder, then checks both the resulting
 * file and what a build leaves around it. Tests fill m_tree, map drive letters to folders in
 * m_folders, take a BuildRequest from request() and hand it to RebuildIndex, which calls back into
 * the fixture to resolve letters and report missing drives. Paths read back from the index are
 * compared with a separate walk of the same tree. Refusals, write failures and signals come in
 * through BuildHooks, which must outlive the build because the request holds a pointer to it.
 */
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "FullDisk.h"
#include "IndexPaths.h"
#include "TempDir.h"
#include "index/BuildHooks.h"
#include "index/IndexBuilder.h"
#include "index/IndexError.h"
#include "index/IndexFile.h"

namespace kavro {
namespace {

using test::childStatus;
using test::endedBySignal;
using test::exitedWith;
using test::folderEntries;
using test::FullDisk;
using test::openDescriptors;
using test::readBytes;
using test::TempDir;
using test::writeBytes;

// Makes one level, so a parent has to exist before its children. A failed ASSERT leaves just this
// helper; the test's own body runs on.
void makeDir(const std::string& path) { ASSERT_EQ(::mkdir(path.c_str(), 0755), 0) << path; }
void makeFile(const std::string& path) { writeBytes(path, "x"); }

using test::indexPaths;

using test::referenceWalk;

// Puts the drive's root first and lets referenceWalk append the rest. The tree is walked at the
// time of the call, so it must not change after the build.
std::vector<std::string> expectedPaths(const std::string& native, char letter) {
    const std::string root{letter, ':', '\\'};
    std::vector<std::string> out{root};
    referenceWalk(native, root, out);
    return out;
}

// Keeps the walked tree and the index in sibling folders, so the index and its temporary file
// never turn up in the walk and the contents of m_data show what a build left.
class IndexBuilderTest : public ::testing::Test {
  protected:
    void SetUp() override {
        m_tree = m_dir.file("tree");
        m_data = m_dir.file("data");
        makeDir(m_tree);
        makeDir(m_data);
        m_index = m_data + "/Kavro.dat";
    }

    // A small tree with the names that tend to break things.
    void fillTree() {
        const std::string t = m_tree;
        // Parents stand before their children because makeDir makes one level at a time. The lone
        // \xE9 bytes are not valid UTF-8, so names have to pass through as bytes.
        for (const char* d : {"/Data", "/Data/Letters", "/Data/Letters/2024", "/System", "/Users",
                              "/Users/.config", "/Users/.config/deep", "/.hidden", "/.hidden/x",
                              "/Users/me", "/-leading dash", "/quote\"and'apostrophe", "/new\nline",
                              "/back\\slash", "/latin1 \xE9t\xE9", "/empty"})
            makeDir(t + d);
        // 255 is the largest length that fits the one-byte length fields of a record; the nested
        // pair also makes a path of more than 500 bytes.
        makeDir(t + "/" + std::string(255, 'L'));
        makeDir(t + "/" + std::string(255, 'L') + "/" + std::string(255, 'M'));
        makeFile(t + "/Data/file.txt");
        makeFile(t + "/.dotfile");
        // A walk that followed this link would come back to the same folder again and again; the
        // one to / would leave the tree altogether.
        ASSERT_EQ(::symlink(".", (t + "/Data/loop").c_str()), 0);
        ASSERT_EQ(::symlink("..", (t + "/Users/up").c_str()), 0);
        ASSERT_EQ(::symlink("/", (t + "/root-link").c_str()), 0);
    }

    // The callbacks capture the fixture and look at its members when the build runs, so m_folders
    // may still change after this call, and the request must not be used once the fixture is gone.
    BuildRequest request(const std::string& drives) {
        BuildRequest r;
        r.drives = drives;
        r.indexPath = m_index;
        r.resolveDrive = [this](char letter) -> std::optional<std::string> {
            const auto it = m_folders.find(letter);
            if (it == m_folders.end()) return std::nullopt;
            return it->second;
        };
        r.onMissingDrive = [this](char letter) {
            m_messages.push_back(missingDriveMessage(letter));
        };
        return r;
    }

    TempDir m_dir;
    std::string m_tree;
    std::string m_data;
    std::string m_index;
    std::map<char, std::string> m_folders;
    std::vector<std::string> m_messages;
};

// The cases of the walk, each with one thread, two, and the default (all cores up to 16).
class IndexBuilderWalkTest : public IndexBuilderTest,
                             public ::testing::WithParamInterface<unsigned> {
  protected:
    // Hides the base method rather than overriding it, so tests of this class get the thread count
    // of their parameter without asking for it.
    BuildRequest request(const std::string& drives) {
        BuildRequest r = IndexBuilderTest::request(drives);
        r.threads = GetParam();
        return r;
    }
};

INSTANTIATE_TEST_SUITE_P(Threads, IndexBuilderWalkTest, ::testing::Values(1u, 2u, 0u),
                         [](const ::testing::TestParamInfo<unsigned>& info) {
                             return info.param ? std::to_string(info.param) : "Default";
                         });

// The order is compared as well as the set of paths: several threads must give the same sequence
// as the reference walk.
TEST_P(IndexBuilderWalkTest, WritesDepthFirstPreOrderInEnumerationOrder) {
    fillTree();
    m_folders = {{'C', m_tree}};
    BuildProgress progress;
    BuildRequest r = request("C");
    r.progress = &progress;
    // The working directory belongs to the whole process, so a walk that changed it would disturb
    // its other threads.
    char cwdBefore[4096];
    ASSERT_NE(::getcwd(cwdBefore, sizeof cwdBefore), nullptr);

    const BuildResult result = RebuildIndex(r);

    const std::vector<std::string> paths = indexPaths(m_index);
    EXPECT_EQ(paths, expectedPaths(m_tree, 'C'));
    EXPECT_EQ(result.folders, paths.size());
    EXPECT_EQ(result.unreadable, 0u);
    EXPECT_EQ(progress.foldersWritten(), paths.size());
    EXPECT_EQ(progress.drive(), 'C');
    // Dot-named folders are gone with their subtrees; links are not followed.
    for (const std::string& p : paths) {
        EXPECT_EQ(p.find("\\."), std::string::npos) << p;
        EXPECT_EQ(p.find("loop"), std::string::npos) << p;
        EXPECT_EQ(p.find("root-link"), std::string::npos) << p;
    }
    const std::string long2 = "C:\\" + std::string(255, 'L') + "\\" + std::string(255, 'M');
    EXPECT_NE(std::find(paths.begin(), paths.end(), long2), paths.end());
    char cwdAfter[4096];
    ASSERT_NE(::getcwd(cwdAfter, sizeof cwdAfter), nullptr);
    EXPECT_STREQ(cwdAfter, cwdBefore);
}

TEST_P(IndexBuilderWalkTest, DrivesListDecidesRootsAndMissingDrivesAreRemoved) {
    makeDir(m_tree + "/Sub");
    const std::string other = m_dir.file("other");
    makeDir(other);
    // E resolves to a folder that was never made, while Q has no entry at all; the rows below
    // expect the same message and removal for both.
    m_folders = {{'C', m_tree}, {'c', m_tree}, {'D', other}, {'E', m_dir.file("gone")}};

    struct Row {
        const char* label;
        std::string drives;
        std::vector<std::string> paths;
        std::vector<std::string> messages;
        std::string drivesAfter;
    };
    // Letters are taken one by one without merging: CCc yields three roots, and the lower-case one
    // keeps its case in the paths.
    const Row rows[] = {
        {"missing drive between two",
         "CQD",
         {"C:\\", "C:\\Sub", "D:\\"},
         {"Drive \"Q:\" does not exist, removed from Kavro.ini"},
         "CD"},
        {"letter twice, then lower case",
         "CCc",
         {"C:\\", "C:\\Sub", "C:\\", "C:\\Sub", "c:\\", "c:\\Sub"},
         {},
         "CCc"},
        {"folder that cannot be opened",
         "EC",
         {"C:\\", "C:\\Sub"},
         {"Drive \"E:\" does not exist, removed from Kavro.ini"},
         "C"},
        {"blanks go silently", " C D ", {"C:\\", "C:\\Sub", "D:\\"}, {}, "CD"},
        {"empty", "", {}, {}, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        m_messages.clear();
        BuildRequest r = request(row.drives);
        RebuildIndex(r);
        EXPECT_EQ(indexPaths(m_index), row.paths);
        EXPECT_EQ(m_messages, row.messages);
        EXPECT_EQ(r.drives, row.drivesAfter);
    }
    // An empty list gives an empty file; a drive without folders just its 9-byte root.
    BuildRequest empty = request("");
    RebuildIndex(empty);
    EXPECT_EQ(readBytes(m_index).size(), 0u);
    BuildRequest bare = request("D");
    RebuildIndex(bare);
    // Four bytes for parent -1, the length 3 twice and three name bytes make 9. The literal is
    // split because D is a hex digit and would be read as part of the escape before it.
    EXPECT_EQ(readBytes(m_index), std::string("\xFF\xFF\xFF\xFF\x03\x03"
                                              "D:\\",
                                              9));
}

TEST_P(IndexBuilderWalkTest, FolderThatCannotBeEnteredIsRecordedAndTheBuildGoesOn) {
    for (const char* d : {"/a", "/a/locked", "/a/locked/inside", "/a/vanishing",
                          "/a/vanishing/inside", "/a/after", "/b"})
        makeDir(m_tree + d);
    m_folders = {{'C', m_tree}};
    BuildHooks hooks;
    // Permission bits do not stop root, so the refusal and the vanishing come through the seam.
    hooks.openFolder = [this](int dirFd, const char* name) {
        // The hook reports a refusal as a negative errno; the folder on disk stays as it was.
        if (std::string(name) == "locked") return -EACCES;
        // Its name has already been read from the parent, so removing it now makes the real open
        // fail, as when another process deletes it in between.
        if (std::string(name) == "vanishing") std::filesystem::remove_all(m_tree + "/a/vanishing");
        return openSubFolder(dirFd, name);
    };
    BuildRequest r = request("C");
    r.hooks = &hooks;
    const BuildResult result = RebuildIndex(r);

    const std::vector<std::string> paths = indexPaths(m_index);
    // One for locked and one for vanishing. Both names came from reading their parent, so their
    // own records stay and just their contents are left out.
    EXPECT_EQ(result.unreadable, 2u);
    for (const char* p : {"C:\\a\\locked", "C:\\a\\vanishing", "C:\\a\\after", "C:\\b"})
        EXPECT_NE(std::find(paths.begin(), paths.end(), p), paths.end()) << p;
    for (const std::string& p : paths) EXPECT_EQ(p.find("inside"), std::string::npos) << p;
}

TEST_P(IndexBuilderWalkTest, ThousandsOfLevelsDeep) {
    // Deeper than the walk keeps directories open at once, so it has to reopen ancestors.
    constexpr int kDepth = 1800;
    // Each level is made relative to the descriptor of the one above, so the growing path is not
    // passed to the kernel.
    int fd = ::open(m_tree.c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(fd, 0);
    for (int i = 0; i < kDepth; ++i) {
        ASSERT_EQ(::mkdirat(fd, "d", 0755), 0);
        // Levels 0, 100 and so on up to 1700 get a sibling, 18 in all, so the walk meets a second
        // entry at widely spaced depths.
        if (i % 100 == 0) {
            ASSERT_EQ(::mkdirat(fd, "side", 0755), 0);
        }
        const int child = ::openat(fd, "d", O_RDONLY | O_DIRECTORY);
        ::close(fd);
        ASSERT_GE(child, 0);
        fd = child;
    }
    ::close(fd);
    const auto fdsBefore = openDescriptors();
    m_folders = {{'C', m_tree}};
    BuildRequest r = request("C");
    const BuildResult result = RebuildIndex(r);
    EXPECT_EQ(openDescriptors(), fdsBefore);

    // The root, 1800 levels and 18 siblings make 1819.
    EXPECT_EQ(result.folders, 1u + kDepth + kDepth / 100);
    EXPECT_EQ(result.unreadable, 0u);
    std::string deepest = "C:\\d";
    for (int i = 1; i < kDepth; ++i) deepest += "\\d";
    const std::vector<std::string> paths = indexPaths(m_index);
    EXPECT_EQ(paths, expectedPaths(m_tree, 'C'));
    EXPECT_NE(std::find(paths.begin(), paths.end(), deepest), paths.end());
}

TEST_P(IndexBuilderWalkTest, MountPointIsRecordedButNotEntered) {
    // /dev/pts (or /dev/shm) is a filesystem of its own inside /dev on most systems.
    struct stat dev {
    }, sub{};
    std::string mounted;
    for (const char* name : {"pts", "shm", "mqueue"}) {
        // A folder whose device number differs from that of /dev is a mount point. lstat looks at
        // the entry itself, so a link to a folder elsewhere is not taken for one.
        if (::stat("/dev", &dev) == 0 &&
            ::lstat((std::string("/dev/") + name).c_str(), &sub) == 0 && S_ISDIR(sub.st_mode) &&
            sub.st_dev != dev.st_dev) {
            mounted = name;
            break;
        }
    }
    if (mounted.empty()) GTEST_SKIP() << "no mount point inside /dev";
    m_folders = {{'C', "/dev"}};
    BuildRequest r = request("C");
    RebuildIndex(r);
    const std::vector<std::string> paths = indexPaths(m_index);
    const std::string mountPath = "C:\\" + mounted;
    EXPECT_NE(std::find(paths.begin(), paths.end(), mountPath), paths.end());
    // rfind at position 0 tests for a prefix. The added backslash lets the mount point's own
    // record pass and catches whatever lies below it.
    for (const std::string& p : paths) EXPECT_NE(p.rfind(mountPath + "\\", 0), 0u) << p;
}

// A file whose descriptor closes with an error, as a write-back failure reported by close()
// does: the sink closes the descriptor itself once the data is written.
class ClosedBeforeTheEnd final : public OutputSink {
  public:
    explicit ClosedBeforeTheEnd(int fd) : m_output(fd), m_fd(fd) {}
    void write(const char* data, std::size_t size) override { m_output.write(data, size); }
    // Whoever closes the descriptor after this gets EBADF, which is 9 on Linux and has no text of
    // its own, so the build is expected to report it by number.
    void finish() override {
        m_output.finish();
        ::close(m_fd);
    }

  private:
    FdOutput m_output;
    int m_fd;
};

TEST_P(IndexBuilderWalkTest, FailedBuildLeavesThePreviousIndexAsItWas) {
    makeDir(m_tree + "/Sub");
    m_folders = {{'C', m_tree}};
    // A complete index of its own, the bare root of a drive that no request here builds, so an
    // overwrite would show.
    const std::string previous = std::string(
        "\xFF\xFF\xFF\xFF\x03\x03"
        "Z:\\",
        9);
    writeBytes(m_index, previous);

    struct Row {
        const char* label;
        BuildHooks hooks;
        std::string text;
    };
    BuildHooks full;
    full.makeOutput = [](int) { return std::make_unique<FullDisk>(5); };
    BuildHooks tooLarge;
    // The root takes 9 bytes and Sub another 9, so the second record would end at 18, past this
    // limit of 12.
    tooLarge.maxIndexBytes = 12;
    BuildHooks closeFails;
    closeFails.makeOutput = [](int fd) { return std::make_unique<ClosedBeforeTheEnd>(fd); };
    const Row rows[] = {{"disk full", full, "Disk full"},
                        {"closing the written file fails", closeFails, "I/O error 9"},
                        {"file would pass the size limit", tooLarge,
                         "Index file too large: it must stay below 2 GiB"}};
    const long fdsBefore = openDescriptors();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        BuildRequest r = request("CQ");
        r.hooks = &row.hooks;
        try {
            RebuildIndex(r);
            ADD_FAILURE() << "expected an IndexError";
        } catch (const IndexError& e) {
            EXPECT_EQ(e.what(), row.text);
        }
        EXPECT_EQ(readBytes(m_index), previous);
        // The one entry is the old index: a Kavro.dat.drives table written by a failed build would
        // be counted here too.
        const auto entries = std::distance(std::filesystem::directory_iterator(m_data),
                                           std::filesystem::directory_iterator());
        EXPECT_EQ(entries, 1) << "the temporary file was left behind";
        EXPECT_EQ(openDescriptors(), fdsBefore) << "descriptors left open";
    }

    BuildRequest noFolder = request("C");
    noFolder.indexPath = m_dir.file("missing/Kavro.dat");
    try {
        RebuildIndex(noFolder);
        ADD_FAILURE() << "expected an IndexError";
    } catch (const IndexError& e) {
        EXPECT_STREQ(e.what(), "File not found");
    }
}

// The index lists the names of folders inside private folders: a first index is its owner's only,
// and a rebuild keeps whatever permissions the owner gave the file it replaces.
TEST_F(IndexBuilderTest, NewIndexIsPrivateAndRebuildsKeepTheOwnersPermissions) {
    m_folders = {{'C', m_tree}};
    // The umask belongs to the whole process and can be read here only by setting it, so the old
    // value is kept for the end.
    const mode_t mask = ::umask(0);
    struct Row {
        const char* what;
        int before;  // -1: no index yet
        mode_t umaskValue;
        mode_t after;
    };
    // A first index gets 0600 under umask 022 and under 0, so its mode does not come from the
    // umask. In the last row, creating a file as 0644 under 077 would give 0600, so the old mode
    // has to be set explicitly.
    const Row rows[] = {
        {"first index", -1, 022, 0600},         {"first index, umask 0", -1, 0, 0600},
        {"owner only", 0600, 022, 0600},        {"group may read", 0640, 022, 0640},
        {"everyone may read", 0644, 077, 0644},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        ::unlink(m_index.c_str());
        if (row.before >= 0) {
            // Longer than the 9 bytes the build writes, so old content left at the end would show
            // in the size check.
            writeBytes(m_index, std::string(100, 'x'));
            ASSERT_EQ(::chmod(m_index.c_str(), static_cast<mode_t>(row.before)), 0);
        }
        ::umask(row.umaskValue);
        BuildRequest r = request("C");
        RebuildIndex(r);
        struct stat st {};
        ASSERT_EQ(::stat(m_index.c_str(), &st), 0);
        EXPECT_EQ(readBytes(m_index).size(), 9u);
        EXPECT_EQ(st.st_mode & 07777, row.after);
    }
    ::umask(mask);
}

// A build removes the temporary files that interrupted builds left, never one that a running
// build (here: this test, holding its lock) is writing, nor files of other names.
TEST_F(IndexBuilderTest, StaleTemporaryFilesGoThoseOfRunningBuildsStay) {
    m_folders = {{'C', m_tree}};
    // The first two carry this index's temporary name with eight hex digits; the others miss it by
    // letters that are not hex, a ninth digit or another index name.
    for (const char* name :
         {"Kavro.dat.new-0badf00d", "Kavro.dat.new-1234abcd", "Kavro.dat.new-zzzzzzzz",
          "Kavro.dat.new-0badf00d1", "Other.dat.new-0badf00d"})
        writeBytes(m_data + "/" + name, "left over");
    const int running = ::open((m_data + "/Kavro.dat.new-1234abcd").c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(running, 0);
    // A flock lock belongs to the open file description, not to the process, so the build meets it
    // when it opens the file itself, although both run in this process.
    ASSERT_EQ(::flock(running, LOCK_EX), 0);
    BuildRequest r = request("C");
    RebuildIndex(r);
    EXPECT_EQ(folderEntries(m_data),
              (std::vector<std::string>{"Kavro.dat", "Kavro.dat.drives", "Kavro.dat.new-0badf00d1",
                                        "Kavro.dat.new-1234abcd", "Kavro.dat.new-zzzzzzzz",
                                        "Other.dat.new-0badf00d"}));
    ::close(running);
    // Closing the descriptor released the lock, so the same file now counts as left over and goes.
    RebuildIndex(r);
    EXPECT_EQ(folderEntries(m_data),
              (std::vector<std::string>{"Kavro.dat", "Kavro.dat.drives", "Kavro.dat.new-0badf00d1",
                                        "Kavro.dat.new-zzzzzzzz", "Other.dat.new-0badf00d"}));
}

// SIGTERM (a service being stopped, a shutdown), SIGINT and SIGHUP in the middle of a build: the
// process ends by the signal as usual, and takes its temporary file with it.
TEST_P(IndexBuilderWalkTest, TerminationSignalsRemoveTheTemporaryFile) {
    for (int i = 0; i < 20; ++i) makeDir(m_tree + "/f" + std::to_string(i));
    m_folders = {{'C', m_tree}};
    writeBytes(m_index, "previous");
    for (const int signalNumber : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(strsignal(signalNumber));
        // Runs in a child process, because the signal is expected to end the process that raises
        // it.
        const int status = childStatus([&] {
            removeRunningBuildFileOnTermination();
            static int toRaise = 0;
            toRaise = signalNumber;
            BuildHooks hooks;
            hooks.openFolder = [](int dirFd, const char* name) {
                if (std::strcmp(name, "f10") == 0) ::raise(toRaise);
                return openSubFolder(dirFd, name);
            };
            BuildRequest r = request("C");
            r.hooks = &hooks;
            RebuildIndex(r);
            return 0;
        });
        EXPECT_TRUE(endedBySignal(status, signalNumber)) << status;
        EXPECT_EQ(folderEntries(m_data), std::vector<std::string>{"Kavro.dat"});
        EXPECT_EQ(readBytes(m_index), "previous");
    }

    // Under nohup the hangup stays ignored and the build completes.
    const int status = childStatus([&] {
        ::signal(SIGHUP, SIG_IGN);
        // Comes after SIGHUP is set to ignored, the state nohup hands to a program: the call has
        // to find that setting and keep it, or the raise below would end the build.
        removeRunningBuildFileOnTermination();
        BuildHooks hooks;
        hooks.openFolder = [](int dirFd, const char* name) {
            if (std::strcmp(name, "f10") == 0) ::raise(SIGHUP);
            return openSubFolder(dirFd, name);
        };
        BuildRequest r = request("C");
        r.hooks = &hooks;
        RebuildIndex(r);
        return 0;
    });
    EXPECT_TRUE(exitedWith(status, 0)) << status;
    EXPECT_EQ(folderEntries(m_data), (std::vector<std::string>{"Kavro.dat", "Kavro.dat.drives"}));
    EXPECT_EQ(indexPaths(m_index).size(), 21u);
}

}  // namespace
}  // namespace kavro
