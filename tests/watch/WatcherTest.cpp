#include <gtest/gtest.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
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
    RunningWatcher(std::chrono::milliseconds interval, std::vector<std::string> placesBelow,
                   std::size_t watchLimit = 0) {
        m_tree = m_dir.file("tree");
        mk(m_tree);
        for (const std::string& p : placesBelow) {
            mk(m_tree + "/" + p);
            m_places.push_back(m_tree + "/" + p);
        }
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
    RunningWatcher w(std::chrono::hours(1), {"work"});
    mk(w.tree() + "/work/sub");
    ASSERT_TRUE(w.becomesCurrent(std::chrono::seconds(4)));
    mk(w.tree() + "/work/sub/deep");
    ASSERT_TRUE(w.becomesCurrent(std::chrono::seconds(4)));
    // Quiet: no sweep for a while.
    for (uint64_t before = 0; before != w.watcher().updates();) {
        before = w.watcher().updates();
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    }
    mk(w.tree() + "/work/sub/deep/unwatched");  // deep is no place, nor next to one
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ASSERT_FALSE(w.current());
    w.watcher().simulateOverflow();
    EXPECT_TRUE(w.becomesCurrent(std::chrono::seconds(4)));
}

}  // namespace
}  // namespace kavro
