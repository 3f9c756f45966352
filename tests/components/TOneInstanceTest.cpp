#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <memory>
#include <vector>

#include "components/TOneInstance.h"

#ifndef KAVRO_INSTANCE_PROBE
#error "KAVRO_INSTANCE_PROBE must name the probe executable"
#endif

namespace kavro {
namespace {

const QString kMarker = QStringLiteral("OneInstance Map");

// Points every per-user folder into a temporary directory for the test's life.
class TOneInstanceTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(tmp.isValid());
        runtime = tmp.filePath(QStringLiteral("run"));
        ASSERT_TRUE(QDir().mkpath(runtime));
        for (const char* var : {"XDG_RUNTIME_DIR", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "HOME"}) {
            saved.push_back({var, qgetenv(var), qEnvironmentVariableIsSet(var)});
        }
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(tmp.filePath(QStringLiteral("config"))));
        qputenv("XDG_DATA_HOME", QFile::encodeName(tmp.filePath(QStringLiteral("data"))));
        qputenv("HOME", QFile::encodeName(tmp.path()));
    }
    void TearDown() override {
        for (auto& p : procs) {
            if (p->state() != QProcess::NotRunning) {
                p->kill();
                p->waitForFinished(5000);
            }
        }
        for (const auto& s : saved) {
            if (s.wasSet)
                qputenv(s.name, s.value);
            else
                qunsetenv(s.name);
        }
    }

    QProcess* startProbe(const QStringList& args = {}) {
        procs.push_back(std::make_unique<QProcess>());
        QProcess* p = procs.back().get();
        p->start(QStringLiteral(KAVRO_INSTANCE_PROBE), args);
        EXPECT_TRUE(p->waitForStarted(5000));
        return p;
    }
    static bool waitRunning(QProcess* p) {
        while (!p->canReadLine()) {
            if (!p->waitForReadyRead(10000)) return false;
        }
        return p->readLine().trimmed() == "running";
    }
    static void expectEndsAsSecondCopy(QProcess* p) {
        ASSERT_TRUE(p->waitForFinished(10000));
        EXPECT_EQ(p->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p->exitCode(), 0);
        EXPECT_EQ(p->readAllStandardOutput(), QByteArray());
    }

    struct SavedVar {
        const char* name;
        QByteArray value;
        bool wasSet;
    };
    QTemporaryDir tmp;
    QString runtime;
    std::vector<SavedVar> saved;
    std::vector<std::unique_ptr<QProcess>> procs;
};

TEST_F(TOneInstanceTest, TakesTheMarkerInTheRuntimeFolder) {
    TOneInstance first;
    EXPECT_TRUE(first.CheckSingleInstance());
    EXPECT_TRUE(QFileInfo(QDir(runtime).filePath(kMarker)).isFile());

    TOneInstance second;  // a separate open of the marker, as another copy would have
    EXPECT_FALSE(second.CheckSingleInstance());
}

TEST_F(TOneInstanceTest, UnusableRuntimeFolderLetsTheCopyRun) {
    QFile plain(tmp.filePath(QStringLiteral("plain-file")));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    const QString withDir = tmp.filePath(QStringLiteral("with-dir"));
    ASSERT_TRUE(QDir().mkpath(QDir(withDir).filePath(kMarker)));
    const QString withFifo = tmp.filePath(QStringLiteral("with-fifo"));
    ASSERT_TRUE(QDir().mkpath(withFifo));
    ASSERT_EQ(::mkfifo(QFile::encodeName(QDir(withFifo).filePath(kMarker)).constData(), 0600), 0);
    const QString readOnly = tmp.filePath(QStringLiteral("read-only"));
    ASSERT_TRUE(QDir().mkpath(readOnly));
    ASSERT_EQ(::chmod(QFile::encodeName(readOnly).constData(), 0500), 0);

    const struct {
        const char* name;
        QString dir;
    } cases[] = {
        {"missing folder", tmp.filePath(QStringLiteral("nowhere"))},
        {"a file, not a folder", plain.fileName()},
        {"a folder under the marker's name", withDir},
        {"a FIFO under the marker's name (must not hang)", withFifo},
        {"folder without write permission", readOnly},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TOneInstance guard;
        guard.setRuntimeDir(c.dir);
        EXPECT_TRUE(guard.CheckSingleInstance());
    }
    ::chmod(QFile::encodeName(readOnly).constData(), 0700);
}

TEST_F(TOneInstanceTest, LaunchedProgramsDoNotInheritTheMarker) {
    auto guard = std::make_unique<TOneInstance>();
    ASSERT_TRUE(guard->CheckSingleInstance());
    QProcess& child = *procs.emplace_back(std::make_unique<QProcess>());
    child.start(QStringLiteral("sleep"), {QStringLiteral("60")});
    ASSERT_TRUE(child.waitForStarted(5000));

    guard.reset();  // this copy ends; the launched program lives on
    TOneInstance next;
    EXPECT_TRUE(next.CheckSingleInstance());
}

TEST_F(TOneInstanceTest, SecondProcessEndsAtOnceWhileTheFirstRuns) {
    QProcess* first = startProbe();
    ASSERT_TRUE(waitRunning(first));

    expectEndsAsSecondCopy(startProbe());
    EXPECT_EQ(first->state(), QProcess::Running);
}

TEST_F(TOneInstanceTest, KilledFirstProcessDoesNotBlockTheNext) {
    QProcess* first = startProbe();
    ASSERT_TRUE(waitRunning(first));
    first->kill();  // SIGKILL: no clean-up runs in the first copy
    ASSERT_TRUE(first->waitForFinished(5000));
    EXPECT_EQ(first->exitStatus(), QProcess::CrashExit);

    QProcess* next = startProbe();
    EXPECT_TRUE(waitRunning(next));
}

TEST_F(TOneInstanceTest, CopiesStartedTogetherLeaveExactlyOneRunning) {
    const QString go = tmp.filePath(QStringLiteral("go"));
    constexpr int kCopies = 8;
    std::vector<QProcess*> copies;
    for (int i = 0; i < kCopies; ++i)
        copies.push_back(startProbe({QStringLiteral("--wait-for"), go}));
    QFile gate(go);
    ASSERT_TRUE(gate.open(QIODevice::WriteOnly));
    gate.close();

    // Wait until all but one have ended (or time runs out); the last one must hold the guard.
    int finished = 0;
    QElapsedTimer clock;
    clock.start();
    while (finished < kCopies - 1 && clock.elapsed() < 15000) {
        finished = 0;
        for (QProcess* p : copies) {
            if (p->state() != QProcess::NotRunning) p->waitForFinished(5);
            if (p->state() == QProcess::NotRunning) ++finished;
        }
    }
    QProcess* survivor = nullptr;
    for (QProcess* p : copies) {
        if (p->state() == QProcess::NotRunning) {
            EXPECT_EQ(p->exitStatus(), QProcess::NormalExit);
            EXPECT_EQ(p->exitCode(), 0);
            EXPECT_EQ(p->readAllStandardOutput(), QByteArray());
        } else {
            EXPECT_EQ(survivor, nullptr) << "more than one copy kept running";
            survivor = p;
        }
    }
    EXPECT_EQ(finished, kCopies - 1);
    ASSERT_NE(survivor, nullptr);
    EXPECT_TRUE(waitRunning(survivor));
    survivor->closeWriteChannel();
    ASSERT_TRUE(survivor->waitForFinished(5000));
    EXPECT_EQ(survivor->exitCode(), 0);
}

}  // namespace
}  // namespace kavro
