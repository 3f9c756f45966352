#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QThread>

#include "TempDir.h"
#include "TempHome.h"
#include "index/IndexBuilder.h"
#include "watch/WatchLock.h"
#include "window/LiveIndex.h"

namespace kavro {
namespace {

using test::readBytes;

class LiveIndexTest : public TempHome {
  protected:
    LiveIndexTest() : TempHome(test::TempEnv::Folders::Made) {}

    LiveIndex::Source source() {
        m_tree = path(QStringLiteral("tree")).toStdString();
        ::mkdir(m_tree.c_str(), 0755);
        DriveTable table;
        table.set(QLatin1Char('C'), QString::fromStdString(m_tree));
        return {QStringLiteral("C"), path(QStringLiteral("Kavro.dat")), table};
    }
    bool current() {
        BuildRequest r;
        r.drives = "C";
        r.indexPath = path(QStringLiteral("fresh.dat")).toStdString();
        r.resolveDrive = [this](char) { return std::optional<std::string>(m_tree); };
        RebuildIndex(r);
        const std::string index = readBytes(path(QStringLiteral("Kavro.dat")).toStdString());
        return !index.empty() && index == readBytes(r.indexPath);
    }
    bool becomesCurrent() {
        QElapsedTimer timer;
        timer.start();
        while (!current()) {
            if (timer.elapsed() > 10000) return false;
            QCoreApplication::processEvents();
            QThread::msleep(50);
        }
        return true;
    }
    std::string m_tree;
};

// Once there is an index, the window keeps it as a build writes it; a second copy on the same
// index leaves it to the first, and so does a window whose index a watcher keeps.
TEST_F(LiveIndexTest, KeepsTheIndexUnlessAnotherWatcherDoes) {
    LiveIndex live(source());
    live.start();
    EXPECT_FALSE(live.watching());  // no index yet: the first search offers to build it
    test::writeBytes(path(QStringLiteral("Kavro.dat")).toStdString(), "");
    live.start();
    ::mkdir((m_tree + "/a").c_str(), 0755);
    ASSERT_TRUE(live.watching());
    EXPECT_TRUE(becomesCurrent());

    LiveIndex second(source());
    second.start();
    EXPECT_FALSE(second.watching());
}

TEST_F(LiveIndexTest, LeavesTheIndexToARunningWatcher) {
    std::string refusal;
    const std::optional<WatchLock> watcher =
        WatchLock::take(path(QStringLiteral("Kavro.dat")).toStdString(), refusal);
    ASSERT_TRUE(watcher) << refusal;
    test::writeBytes(path(QStringLiteral("Kavro.dat")).toStdString(), "");
    LiveIndex live(source());
    live.start();
    EXPECT_FALSE(live.watching());
}

}  // namespace
}  // namespace kavro
