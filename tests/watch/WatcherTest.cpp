#include <gtest/gtest.h>
#include <sys/eventfd.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "SameBytes.h"
#include "TempDir.h"
#include "index/IndexBuilder.h"
#include "posix/UniqueFd.h"
#include "watch/WatchLoop.h"

namespace kavro {
namespace {

using test::readBytes;
using test::TempDir;
using Clock = std::chrono::steady_clock;

void mk(const std::string& p) { ASSERT_EQ(::mkdir(p.c_str(), 0755), 0) << p; }

// The inotify watches of this process, as the kernel lists them.
std::size_t watchesInFdinfo() {
    std::size_t count = 0;
    for (const auto& fd : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code ec;
        if (std::filesystem::read_symlink(fd.path(), ec).string() != "anon_inode:inotify") continue;
        std::ifstream info("/proc/self/fdinfo/" + fd.path().filename().string());
        for (std::string line; std::getline(info, line);)
            if (line.rfind("inotify wd:", 0) == 0) ++count;
    }
    return count;
}

// A watcher of drive C (the tree) in a thread of its own, stopped at the end.
class RunningWatcher {
  public:
    // quietBelow: folders made before the watcher starts, long enough before for their times
    // to count, so that they are neither places nor changed lately: no watch reaches them.
    RunningWatcher(std::chrono::milliseconds interval, std::vector<std::string> placesBelow,
                   std::size_t watchLimit = 0, std::vector<std::string> quietBelow = {}) {
        m_tree = m_dir.file("tree");
        mk(m_tree);
        for (const std::string& p : placesBelow) {
            mk(m_tree + "/" + p);
            m_places.push_back(m_tree + "/" + p);
        }
        for (const std::string& q : quietBelow) mk(m_tree + "/" + q);
        if (!quietBelow.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(100));
        Watcher::Options options;
        options.interval = interval;
        options.watchLimit = watchLimit;
        options.recentNs = 20'000'000;
        options.lowestPriority = false;
        m_watcher = std::make_unique<Watcher>(
            [this]() {
                WatchPass pass;
                pass.request = request(index());
                pass.configuration = "c";
                pass.places = m_places;
                return pass;
            },
            [this](const std::string& line) { m_lines.push_back(line); }, options);
        m_thread = std::thread([this]() { m_watcher->run(m_stop.get()); });
        waitFor([this]() { return m_watcher->updates() > 0; }, std::chrono::seconds(20));
    }
    ~RunningWatcher() {
        const uint64_t one = 1;
        (void)!::write(m_stop.get(), &one, sizeof one);
        m_thread.join();
    }

    BuildRequest request(const std::string& indexPath) const {
        BuildRequest r;
        r.drives = "C";
        r.indexPath = indexPath;
        r.threads = 2;
        r.resolveDrive = [this](char) { return std::optional<std::string>(m_tree); };
        return r;
    }
    std::string index() const { return m_dir.file("Kavro.dat"); }
    bool current() const {
        BuildRequest r = request(m_dir.file("fresh.dat"));
        RebuildIndex(r);
        return readBytes(index()) == readBytes(m_dir.file("fresh.dat"));
    }
    template <class Done>
    static bool waitFor(Done done, Clock::duration limit) {
        const Clock::time_point end = Clock::now() + limit;
        while (!done()) {
            if (Clock::now() > end) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return true;
    }
    bool becomesCurrent(Clock::duration limit) const {
        return waitFor([this]() { return current(); }, limit);
    }

    const std::string& tree() const { return m_tree; }
    Watcher& watcher() { return *m_watcher; }

  private:
    TempDir m_dir;
    std::string m_tree;
    std::vector<std::string> m_places;
    std::vector<std::string> m_lines;
    UniqueFd m_stop{::eventfd(0, EFD_CLOEXEC)};
    std::unique_ptr<Watcher> m_watcher;
    std::thread m_thread;
};

// With a sweep an hour away, a folder made, renamed or removed in a watched place (a place, a
// sub-folder of it, a folder that changed lately) reaches the index within moments.
TEST(Watcher, ChangeInAWatchedPlaceIsFoundAtOnce) {
    RunningWatcher w(std::chrono::hours(1), {"work", "work/sub"});
    const std::string work = w.tree() + "/work";
    const std::vector<std::pair<const char*, std::function<void()>>> steps = {
        {"made in a place", [&]() { mk(work + "/new"); }},
        {"made in a sub-folder of a place", [&]() { mk(work + "/sub/deeper"); }},
        {"renamed", [&]() { ::rename((work + "/new").c_str(), (work + "/renamed").c_str()); }},
        {"made in a folder that changed lately", [&]() { mk(work + "/renamed/inner"); }},
        {"removed", [&]() { std::filesystem::remove_all(work + "/renamed"); }},
    };
    for (const auto& [what, step] : steps) {
        SCOPED_TRACE(what);
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        step();
        EXPECT_TRUE(w.becomesCurrent(std::chrono::seconds(4)));
    }
}

// With fewer watches allowed than folders worth watching, the kernel never holds more; a change
// outside the watched folders is found by the next sweep.
TEST(Watcher, WatchLimitHoldsAndTheSweepFindsTheRest) {
    RunningWatcher w(std::chrono::milliseconds(500), {"a", "b", "c", "d", "e"}, 2);
    EXPECT_LE(watchesInFdinfo(), 2u);
    EXPECT_GE(watchesInFdinfo(), 1u);
    mk(w.tree() + "/e/unwatched");
    EXPECT_TRUE(w.becomesCurrent(std::chrono::seconds(10)));
    EXPECT_LE(w.watcher().watches().peak(), 2u);
}

// A lost event (the queue overflowed) leads to a sweep, which finds a change no watch saw.
TEST(Watcher, QueueOverflowLeadsToASweep) {
    RunningWatcher w(std::chrono::hours(1), {"work"}, 0, {"calm", "calm/deep"});
    mk(w.tree() + "/work/sub");
    ASSERT_TRUE(w.becomesCurrent(std::chrono::seconds(4)));
    // Quiet: no sweep for a while.
    for (uint64_t before = 0; before != w.watcher().updates();) {
        before = w.watcher().updates();
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    }
    mk(w.tree() + "/calm/deep/unwatched");  // calm/deep is no place, nor next to one
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ASSERT_FALSE(w.current());
    w.watcher().simulateOverflow();
    EXPECT_TRUE(w.becomesCurrent(std::chrono::seconds(4)));
}

// The mount points below folder, the newest first.
std::vector<std::string> mountsBelow(const std::string& folder) {
    std::vector<std::string> found;
    std::ifstream info("/proc/self/mountinfo");
    for (std::string line; std::getline(info, line);) {
        std::istringstream fields(line);
        std::string id, parent, device, root, point;
        fields >> id >> parent >> device >> root >> point;
        if (point.rfind(folder + "/", 0) == 0) found.push_back(point);
    }
    // The newest first: a mount may have been made over a folder that holds an older one, whose
    // path then leads into the newer file system until that one goes.
    std::reverse(found.begin(), found.end());
    return found;
}

// Random changes of every kind while the watcher runs, mounts among them when the test runs as
// root; once the changes stop, the index becomes what a build writes.
TEST(Watcher, ChurnWhileItRunsEndsAsABuildWrites) {
    RunningWatcher w(std::chrono::milliseconds(200), {"p", "q"});
    const bool mounts = ::geteuid() == 0;
    std::vector<std::string> folders{w.tree(), w.tree() + "/p", w.tree() + "/q"};
    const unsigned seed = std::random_device()();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    const auto pick = [&]() { return folders[random() % folders.size()]; };
    int serial = 0;
    const Clock::time_point end = Clock::now() + std::chrono::seconds(3);
    while (Clock::now() < end) {
        const std::string from = pick();
        const std::string name = std::to_string(serial++);
        const bool inner = from != w.tree();
        switch (random() % 7) {
            case 0:
            case 1:
                if (::mkdir((from + "/n" + name).c_str(), 0755) == 0)
                    folders.push_back(from + "/n" + name);
                break;
            case 2: {
                const std::string to = pick() + "/m" + name;
                if (inner && ::rename(from.c_str(), to.c_str()) == 0) folders.push_back(to);
                break;
            }
            case 3:
                if (inner) {
                    std::error_code ec;
                    std::filesystem::remove_all(from, ec);
                }
                break;
            case 4:
                ::chmod(from.c_str(), random() % 2 ? 0 : 0755);
                break;
            case 5:
                if (mounts && inner) {
                    if (random() % 2)
                        ::mount("tmpfs", from.c_str(), "tmpfs", 0, "size=1m");
                    else
                        ::umount2(from.c_str(), MNT_DETACH);
                }
                break;
            default:
                ::mkdir((from + "/.dot" + name).c_str(), 0755);
                break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(random() % 3));
    }
    for (const std::string& m : mountsBelow(w.tree())) ::umount2(m.c_str(), MNT_DETACH);
    EXPECT_TRUE(mountsBelow(w.tree()).empty()) << "mounts left behind";
    for (const std::string& f : folders) ::chmod(f.c_str(), 0755);
    EXPECT_TRUE(w.becomesCurrent(std::chrono::seconds(10)));
}

// A drive's mounts are watched: a file system mounted or unmounted inside it, where no folder
// watch reaches, leads to a sweep at once.
TEST(Watcher, MountAndUnmountLeadToASweepAsRoot) {
    RunningWatcher w(std::chrono::hours(1), {});
    mk(w.tree() + "/m");
    mk(w.tree() + "/m/under");
    w.watcher().simulateOverflow();
    ASSERT_TRUE(w.becomesCurrent(std::chrono::seconds(4)));
    if (::mount("tmpfs", (w.tree() + "/m").c_str(), "tmpfs", 0, "size=1m") != 0)
        GTEST_SKIP() << (::geteuid() != 0 ? "needs root to mount: " : "cannot mount here: ")
                     << std::strerror(errno);
    EXPECT_TRUE(w.becomesCurrent(std::chrono::seconds(4)));
    ASSERT_EQ(::umount((w.tree() + "/m").c_str()), 0);
    EXPECT_TRUE(w.becomesCurrent(std::chrono::seconds(4)));
}

}  // namespace
}  // namespace kavro
