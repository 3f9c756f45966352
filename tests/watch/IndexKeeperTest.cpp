#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "FullDisk.h"
#include "SameBytes.h"
#include "TempDir.h"
#include "index/BuildHooks.h"
#include "index/ExcludeRules.h"
#include "index/IndexBuilder.h"
#include "index/IndexError.h"
#include "watch/IndexKeeper.h"

namespace kavro {
namespace {

using test::readBytes;
using test::sameBytes;
using test::TempDir;

// Folders whose times lie within this of a listing are listed again; the tests wait a little
// longer than this between a pass and the next change, so that the times decide.
constexpr int64_t kRecentNs = 20'000'000;
void waitPastRecent() { std::this_thread::sleep_for(std::chrono::milliseconds(30)); }

// Two drives in one data folder, kept by a keeper and compared with what a build writes.
class Keeper {
  public:
    Keeper() {
        m_c = m_dir.file("c");
        m_d = m_dir.file("d");
        ::mkdir(m_c.c_str(), 0755);
        ::mkdir(m_d.c_str(), 0755);
        ::mkdir(m_dir.file("data").c_str(), 0755);
    }
    const std::string& c() const { return m_c; }
    const std::string& d() const { return m_d; }
    std::string index() const { return m_dir.file("data/Kavro.dat"); }

    BuildRequest request(const std::string& indexPath) const {
        BuildRequest r;
        r.drives = m_drives;
        r.indexPath = indexPath;
        r.threads = 3;
        r.exclude = &exclude;
        r.hooks = hooks;
        r.resolveDrive = [this](char letter) -> std::optional<std::string> {
            if (letter == 'C') return m_c;
            if (letter == 'D') return m_d;
            return std::nullopt;
        };
        r.onMissingDrive = [this](char letter) { const_cast<Keeper*>(this)->missing += letter; };
        return r;
    }
    KeepResult update() { return keeper.update(request(index()), "config"); }
    // The index a build writes now.
    std::string built() const {
        BuildRequest r = request(m_dir.file("data/fresh.dat"));
        r.hooks = nullptr;
        r.onMissingDrive = nullptr;
        RebuildIndex(r);
        return readBytes(m_dir.file("data/fresh.dat"));
    }
    ::testing::AssertionResult current() const { return sameBytes(readBytes(index()), built()); }

    IndexKeeper keeper{kRecentNs};
    ExcludeRules exclude;
    const BuildHooks* hooks = nullptr;
    std::string missing;
    std::string m_drives = "CD";

  private:
    TempDir m_dir;
    std::string m_c, m_d;
};

void mk(const std::string& p) { ASSERT_EQ(::mkdir(p.c_str(), 0755), 0) << p; }

// A folder the user may not read is kept as the build keeps it, and tried again only when its
// times change: every system has such folders, and trying them at every pass would write the
// index anew each time. Run as a user without root (root reads every folder), in a child.
TEST(IndexKeeper, AFolderTheUserMayNotReadIsTriedAgainOnlyWhenItChanges) {
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        const uid_t nobody = 65534;
        if (::geteuid() == 0 &&
            (::setgroups(0, nullptr) != 0 || ::setresgid(nobody, nobody, nobody) != 0 ||
             ::setresuid(nobody, nobody, nobody) != 0))
            ::_exit(10);
        int rc = 0;
        {
            Keeper k;
            const std::string locked = k.c() + "/locked";
            for (const std::string& p : {locked, locked + "/inner", k.c() + "/open"})
                if (::mkdir(p.c_str(), 0755) != 0) ::_exit(11);
            ::chmod(locked.c_str(), 0);
            waitPastRecent();
            k.update();
            waitPastRecent();
            const KeepResult idle = k.update();
            if (idle.wrote || idle.changed != 0) rc = 1;  // tried again with nothing changed
            ::chmod(locked.c_str(), 0755);
            waitPastRecent();
            const KeepResult opened = k.update();
            if (!opened.wrote) rc = rc ? rc : 2;  // readable again, and not listed
            if (!k.current()) rc = rc ? rc : 3;
        }
        ::_exit(rc);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0)
        << "1: listed again with nothing changed; 2: not listed once readable; 3: not a build's "
           "index; 10: could not become another user; 11: could not make the tree";
}

// Random changes of every kind between updates; after each update the index is what a build
// writes, and an update with nothing changed writes nothing. The small tree is checked by one
// thread; the large one by several, in pieces that begin deep inside subtrees, with some
// folders asked through open ones and the others by their paths.
class IndexKeeperChurn : public ::testing::TestWithParam<int> {};

TEST_P(IndexKeeperChurn, KeepsTheIndexAsABuildWritesIt) {
    Keeper k;
    k.exclude.addName("skip*");
    std::vector<std::string> folders{k.c(), k.d()};
    const unsigned seed = std::random_device()();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    const auto pick = [&]() -> std::string& { return folders[random() % folders.size()]; };
    const auto alive = [](const std::string& p) {
        struct stat st {};
        return ::lstat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    };
    int serial = 0;
    for (int i = 0; i < GetParam(); ++i) {
        const std::string p = pick() + "/f" + std::to_string(serial++);
        if (::mkdir(p.c_str(), 0755) == 0) folders.push_back(p);
    }
    KeepResult first = k.update();
    EXPECT_TRUE(first.walked);
    ASSERT_TRUE(k.current());

    for (int round = 0; round < 25; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        waitPastRecent();
        const int changes = 1 + static_cast<int>(random() % 6);
        for (int n = 0; n < changes; ++n) {
            const std::string from = pick();
            if (!alive(from)) continue;
            const std::string name = std::to_string(serial++);
            switch (random() % 10) {
                case 0:  // a new folder, or one that the exclusions leave out
                    ::mkdir((from + "/n" + name).c_str(), 0755);
                    ::mkdir((from + "/skip" + name).c_str(), 0755);
                    folders.push_back(from + "/n" + name);
                    break;
                case 1:  // renamed in place
                    if (from != k.c() && from != k.d() &&
                        ::rename(from.c_str(), (from + "r").c_str()) == 0)
                        folders.push_back(from + "r");
                    break;
                case 2: {  // moved to another folder, maybe on the other drive
                    const std::string to = pick() + "/m" + name;
                    if (from != k.c() && from != k.d() && ::rename(from.c_str(), to.c_str()) == 0)
                        folders.push_back(to);
                    break;
                }
                case 3: {  // removed with what it holds (short of an unreadable folder in it)
                    std::error_code ec;
                    if (from != k.c() && from != k.d()) std::filesystem::remove_all(from, ec);
                    break;
                }
                case 4:  // no longer readable, or readable again
                    ::chmod(from.c_str(), random() % 2 ? 0 : 0755);
                    break;
                case 5:  // a file: no folder changes
                    test::writeBytes(from + "/file" + name, "x");
                    break;
                case 6:  // a dot-named folder, and a link to a folder
                    ::mkdir((from + "/.d" + name).c_str(), 0755);
                    ::symlink(from.c_str(), (from + "/l" + name).c_str());
                    break;
                case 7: {  // a folder replaced by a file of the same name
                    std::error_code ec;
                    if (from != k.c() && from != k.d() && std::filesystem::remove_all(from, ec) &&
                        !ec)
                        test::writeBytes(from, "x");
                    break;
                }
                case 8: {  // replaced by another folder of the same name and sub-folders
                    if (from == k.c() || from == k.d()) break;
                    const std::string twin = from + "t";
                    if (::mkdir(twin.c_str(), 0755) != 0) break;
                    std::error_code ec;
                    for (std::filesystem::directory_iterator e(from, ec), end; !ec && e != end;
                         e.increment(ec))
                        if (e->is_directory(ec) && !e->is_symlink(ec))
                            ::mkdir((twin + "/" + e->path().filename().string()).c_str(), 0755);
                    std::filesystem::remove_all(from, ec);
                    ::rename(twin.c_str(), from.c_str());
                    break;
                }
                default:  // a deep chain
                    ::mkdir((from + "/a" + name).c_str(), 0755);
                    ::mkdir((from + "/a" + name + "/b").c_str(), 0755);
                    ::mkdir((from + "/a" + name + "/b/c").c_str(), 0755);
                    folders.push_back(from + "/a" + name + "/b/c");
                    break;
            }
        }
        k.update();
        ASSERT_TRUE(k.current());
    }
    for (const std::string& f : folders) ::chmod(f.c_str(), 0755);
    waitPastRecent();
    k.update();
    waitPastRecent();
    const KeepResult idle = k.update();
    EXPECT_FALSE(idle.wrote);
    EXPECT_EQ(idle.changed, 0u);
    ASSERT_TRUE(k.current());
}

INSTANTIATE_TEST_SUITE_P(Folders, IndexKeeperChurn, ::testing::Values(60, 6000));

// A drive that goes is left out with one report; it is indexed again when it comes back. A
// folder replaced by a mount point, and a mount that goes again, follow the build's rule.
TEST(IndexKeeper, DriveThatGoesAndComesBack) {
    Keeper k;
    mk(k.d() + "/x");
    k.update();
    ASSERT_EQ(::rename(k.d().c_str(), (k.d() + "-away").c_str()), 0);
    k.update();
    EXPECT_TRUE(k.current());
    k.update();
    EXPECT_EQ(k.missing, "D");  // once, not at every pass
    ASSERT_EQ(::rename((k.d() + "-away").c_str(), k.d().c_str()), 0);
    EXPECT_TRUE(k.update().wrote);
    EXPECT_TRUE(k.current());
}

TEST(IndexKeeper, MountInsideADriveAsRoot) {
    Keeper k;
    mk(k.c() + "/mnt");
    mk(k.c() + "/mnt/under");
    k.update();
    if (::mount("tmpfs", (k.c() + "/mnt").c_str(), "tmpfs", 0, "size=1m") != 0)
        GTEST_SKIP() << (::geteuid() != 0 ? "needs root to mount: " : "cannot mount here: ")
                     << std::strerror(errno);
    mk(k.c() + "/mnt/inside");
    waitPastRecent();
    EXPECT_TRUE(k.update().wrote);
    EXPECT_TRUE(k.current());
    ASSERT_EQ(::umount((k.c() + "/mnt").c_str()), 0);
    waitPastRecent();
    EXPECT_TRUE(k.update().wrote);
    EXPECT_TRUE(k.current());
}

// A full disk ends the update: the index in place stays as it was, and the next update with
// room writes what a build writes although no folder changed since.
TEST(IndexKeeper, FullDiskKeepsTheOldIndex) {
    Keeper k;
    mk(k.c() + "/a");
    k.update();
    const std::string before = readBytes(k.index());
    waitPastRecent();
    mk(k.c() + "/b");
    BuildHooks full;
    full.makeOutput = [](int) { return std::make_unique<test::FullDisk>(8); };
    k.hooks = &full;
    try {
        k.update();
        FAIL() << "the update succeeded on a full disk";
    } catch (const IndexError& e) {
        EXPECT_STREQ(e.what(), "Disk full");
    }
    EXPECT_EQ(readBytes(k.index()), before);
    k.hooks = nullptr;
    EXPECT_TRUE(k.update().wrote);
    EXPECT_TRUE(k.current());
}

// An index replaced by someone else (a build of other folders) is written again at the next
// update, though no folder changed.
TEST(IndexKeeper, IndexReplacedBehindItsBackIsWrittenAgain) {
    Keeper k;
    mk(k.c() + "/a");
    k.update();
    test::writeBytes(k.index(), "");
    EXPECT_TRUE(k.update().wrote);
    EXPECT_TRUE(k.current());
}

}  // namespace
}  // namespace kavro
