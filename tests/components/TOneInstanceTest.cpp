#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSignalSpy>
#include <QTest>
#include <functional>
#include <memory>
#include <vector>

#include "TempEnv.h"
#include "components/TOneInstance.h"

#ifndef KAVRO_INSTANCE_PROBE
#error "KAVRO_INSTANCE_PROBE must name the probe executable"
#endif

namespace kavro {
namespace {

const QString kMarker = QStringLiteral("OneInstance Map");
const QString kFifo = QStringLiteral("OneInstance Map.fifo");

mode_t modeOf(const QString& path) {
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode : 0;
}

// Points every per-user folder into a temporary directory for the test's life; the guard
// protects the settings folder config/Kavro.
class TOneInstanceTest : public ::testing::Test {
  protected:
    void SetUp() override {
        runtime = tmp.runtimeDir();
        settings = tmp.path(QStringLiteral("config/Kavro"));
        ASSERT_TRUE(QDir().mkpath(runtime));
    }
    void TearDown() override {
        for (auto& p : procs) {
            if (p->state() != QProcess::NotRunning) {
                p->kill();
                p->waitForFinished(5000);
            }
        }
    }

    QProcess* startProbe(
        const QStringList& args = {},
        const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment()) {
        procs.push_back(std::make_unique<QProcess>());
        QProcess* p = procs.back().get();
        p->setProcessEnvironment(env);
        p->start(QStringLiteral(KAVRO_INSTANCE_PROBE), args);
        EXPECT_TRUE(p->waitForStarted(5000));
        return p;
    }
    static QByteArray nextLine(QProcess* p) {
        while (!p->canReadLine()) {
            if (!p->waitForReadyRead(10000)) return "<no line>";
        }
        return p->readLine().trimmed();
    }
    static bool waitRunning(QProcess* p) { return nextLine(p) == "running"; }
    static void expectEndsAsSecondCopy(QProcess* p) {
        ASSERT_TRUE(p->waitForFinished(10000));
        EXPECT_EQ(p->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p->exitCode(), 0);
        EXPECT_EQ(p->readAllStandardOutput(), QByteArray());
    }

    // The folders are only named: the guard makes the settings folder itself.
    test::TempEnv tmp{test::TempEnv::Folders::Named};
    QString runtime;
    QString settings;
    std::vector<std::unique_ptr<QProcess>> procs;
};

TEST_F(TOneInstanceTest, TakesThePrivateMarkerBesideTheSettings) {
    // The folder does not exist yet, nor its parent: a first start on a fresh account. Every
    // folder made for it is private, whatever the umask lets through.
    const mode_t umaskBefore = ::umask(022);
    TOneInstance first(settings);
    EXPECT_TRUE(first.CheckSingleInstance());
    ::umask(umaskBefore);
    EXPECT_EQ(modeOf(settings) & 07777, mode_t(0700));
    EXPECT_EQ(modeOf(tmp.path(QStringLiteral("config"))) & 07777, mode_t(0700));
    EXPECT_EQ(modeOf(QDir(settings).filePath(kMarker)), mode_t(S_IFREG | 0600));
    EXPECT_EQ(modeOf(QDir(settings).filePath(kFifo)), mode_t(S_IFIFO | 0600));
    EXPECT_FALSE(QFileInfo::exists(QDir(runtime).filePath(kMarker)));

    TOneInstance second(settings);  // a separate open of the marker, as another copy would have
    EXPECT_FALSE(second.CheckSingleInstance());
    // The same folder reached through a symbolic link is the same settings file.
    const QString link = tmp.path(QStringLiteral("linked-config"));
    ASSERT_TRUE(QFile::link(settings, link));
    TOneInstance third(link);
    EXPECT_FALSE(third.CheckSingleInstance());
}

// A folder others could write to, or that is not ours, takes no marker: the copy runs unguarded
// rather than trusting (or being stopped by) a file someone else may have put there.
TEST_F(TOneInstanceTest, FolderThatIsNotPrivateIsNeverUsed) {
    const QString outside = tmp.path(QStringLiteral("outside"));
    QFile plain(tmp.path(QStringLiteral("plain-file")));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    struct Case {
        const char* name;
        mode_t mode;
        uid_t owner;
    };
    const Case cases[] = {
        {"writable by everybody", 0777, ::geteuid()},
        {"writable by everybody, sticky", 01777, ::geteuid()},
        {"writable by the group", 0770, ::geteuid()},
        {"another user's folder", 0700, ::geteuid() + 1},
    };
    // Giving a folder away needs root; the other cases run for every user.
    const char* needsRoot = nullptr;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.owner != ::geteuid() && ::geteuid() != 0) {
            needsRoot = c.name;
            continue;
        }
        const QString dir = tmp.path(QString::fromLatin1(c.name));
        ASSERT_TRUE(QDir().mkpath(dir));
        const QByteArray native = QFile::encodeName(dir);
        ASSERT_EQ(::chmod(native.constData(), c.mode), 0);
        if (c.owner != ::geteuid()) ASSERT_EQ(::chown(native.constData(), c.owner, -1), 0);
        TOneInstance guard(dir);
        EXPECT_TRUE(guard.CheckSingleInstance());
        TOneInstance other(dir);
        EXPECT_TRUE(other.CheckSingleInstance());
        EXPECT_EQ(QDir(dir).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot),
                  QStringList());
    }
    TOneInstance onFile(plain.fileName());
    EXPECT_TRUE(onFile.CheckSingleInstance());
    TOneInstance unnamed{QString()};
    EXPECT_TRUE(unnamed.CheckSingleInstance());
    if (needsRoot) GTEST_SKIP() << "needs root to chown (" << needsRoot << ")";
}

// Names taken by something that is not our marker: a symbolic link is never followed (the file
// it points to is neither created nor locked), and a FIFO must not hang the start. The guard
// holds all the same.
TEST_F(TOneInstanceTest, MarkerNameHeldBySomethingElseStillGuards) {
    const QString target = tmp.path(QStringLiteral("target"));
    struct Case {
        const char* name;
        std::function<void(const QString&)> make;
    };
    const Case cases[] = {
        {"dangling symbolic link", [&](const QString& at) { QFile::link(target, at); }},
        {"symbolic link to a file",
         [&](const QString& at) {
             QFile f(target);
             ASSERT_TRUE(f.open(QIODevice::WriteOnly));
             f.close();
             QFile::link(target, at);
         }},
        {"folder", [](const QString& at) { QDir().mkpath(at); }},
        {"FIFO",
         [](const QString& at) {
             ASSERT_EQ(::mkfifo(QFile::encodeName(at).constData(), 0600), 0);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(settings).removeRecursively();
        QFile::remove(target);
        ASSERT_TRUE(QDir().mkpath(settings));
        c.make(QDir(settings).filePath(kMarker));
        const bool targetExisted = QFileInfo::exists(target);
        TOneInstance guard(settings);
        EXPECT_TRUE(guard.CheckSingleInstance());
        TOneInstance other(settings);
        EXPECT_FALSE(other.CheckSingleInstance());
        EXPECT_EQ(QFileInfo::exists(target), targetExisted);
        if (targetExisted) {
            QFile t(target);
            ASSERT_TRUE(t.open(QIODevice::ReadOnly));
            EXPECT_EQ(::flock(t.handle(), LOCK_EX | LOCK_NB), 0) << "the link's target was locked";
        }
    }
}

// Whatever happens to the files in the settings folder while a copy runs, a later start is the
// second copy; once the first has ended, the next start runs.
TEST_F(TOneInstanceTest, GuardHoldsWhateverHappensToTheMarker) {
    const QString marker = QDir(settings).filePath(kMarker);
    struct Case {
        const char* name;
        std::function<void()> injure;
    };
    const Case cases[] = {
        {"marker deleted", [&] { ASSERT_TRUE(QFile::remove(marker)); }},
        {"marker replaced by a folder",
         [&] {
             ASSERT_TRUE(QFile::remove(marker));
             ASSERT_TRUE(QDir().mkdir(marker));
         }},
        {"marker renamed",
         [&] { ASSERT_TRUE(QFile::rename(marker, QDir(settings).filePath(QStringLiteral("x")))); }},
        {"marker and FIFO deleted",
         [&] {
             ASSERT_TRUE(QFile::remove(marker));
             ASSERT_TRUE(QFile::remove(QDir(settings).filePath(kFifo)));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(settings).removeRecursively();
        QProcess* first = startProbe();
        ASSERT_TRUE(waitRunning(first));
        c.injure();
        for (int copy = 0; copy < 3; ++copy) expectEndsAsSecondCopy(startProbe());
        EXPECT_EQ(first->state(), QProcess::Running);
        first->closeWriteChannel();
        ASSERT_TRUE(first->waitForFinished(5000));
        QProcess* next = startProbe();
        EXPECT_TRUE(waitRunning(next));
        next->closeWriteChannel();
        ASSERT_TRUE(next->waitForFinished(5000));
    }
}

TEST_F(TOneInstanceTest, RequestReachesTheHolderEvenBeforeItListens) {
    TOneInstance first(settings);
    ASSERT_TRUE(first.CheckSingleInstance());
    QSignalSpy spy(&first, &TOneInstance::activationRequested);
    {
        TOneInstance second(settings);
        ASSERT_FALSE(second.CheckSingleInstance());
        EXPECT_TRUE(second.requestActivation());  // the first copy is still starting
    }
    first.listenForActivation();
    ASSERT_TRUE(spy.wait(5000));
    EXPECT_EQ(spy.count(), 1);

    TOneInstance third(settings);
    ASSERT_FALSE(third.CheckSingleInstance());
    EXPECT_TRUE(third.requestActivation());
    EXPECT_TRUE(third.requestActivation());
    ASSERT_TRUE(spy.wait(5000));
    EXPECT_LE(spy.count(), 3);  // two requests read at once raise the window once
}

// Only a request line counts; anything else written to the FIFO is read and dropped.
TEST_F(TOneInstanceTest, OtherBytesOnTheChannelAreIgnored) {
    TOneInstance first(settings);
    ASSERT_TRUE(first.CheckSingleInstance());
    first.listenForActivation();
    QSignalSpy spy(&first, &TOneInstance::activationRequested);
    const QByteArray fifo = QFile::encodeName(QDir(settings).filePath(kFifo));
    const int fd = ::open(fifo.constData(), O_WRONLY | O_NONBLOCK);
    ASSERT_GE(fd, 0);
    const QByteArray junk = QByteArray("activate\n\0a", 11) + QByteArray(4000, 'x');
    ASSERT_EQ(::write(fd, junk.constData(), junk.size()), junk.size());
    // Wait until the holder has read it all.
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            int waiting = -1;
            return ::ioctl(fd, FIONREAD, &waiting) == 0 && waiting == 0;
        }(),
        5000);
    QCoreApplication::processEvents();
    EXPECT_EQ(spy.count(), 0);
    ::close(fd);
}

// The token a later start passes on arrives with its request; what cannot be a token is not
// passed on, and a request too long to be one is dropped whole.
TEST_F(TOneInstanceTest, RequestsCarryTheirToken) {
    TOneInstance first(settings);
    ASSERT_TRUE(first.CheckSingleInstance());
    first.listenForActivation();
    QSignalSpy spy(&first, &TOneInstance::activationRequested);
    const QByteArray longest(TOneInstance::kMaxTokenLength, 't');
    const struct {
        QByteArray sent;
        QByteArray received;
    } cases[] = {
        {"gnome-shell/Kavro/1234-0-host_TIME98765", "gnome-shell/Kavro/1234-0-host_TIME98765"},
        {longest, longest},
        {longest + 't', ""},
        {"two words", ""},
        {"line\nbreak", ""},
        {"", ""},
    };
    for (const auto& c : cases) {
        spy.clear();
        TOneInstance later(settings);
        ASSERT_FALSE(later.CheckSingleInstance());
        EXPECT_TRUE(later.requestActivation(c.sent));
        ASSERT_TRUE(spy.wait(5000)) << c.sent.left(40).constData();
        EXPECT_EQ(spy.takeLast().at(0).toByteArray(), c.received) << c.sent.left(40).constData();
    }

    // Written to the FIFO by anyone: an overlong line is no request, and the lines after it are
    // read as usual.
    spy.clear();
    const QByteArray fifo = QFile::encodeName(QDir(settings).filePath(kFifo));
    const int fd = ::open(fifo.constData(), O_WRONLY | O_NONBLOCK);
    ASSERT_GE(fd, 0);
    const QByteArray lines = 'A' + QByteArray(3000, 'x') + "\nAnext\n";
    ASSERT_EQ(::write(fd, lines.constData(), lines.size()), lines.size());
    ::close(fd);
    ASSERT_TRUE(spy.wait(5000));
    QTest::qWait(100);
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.at(0).at(0).toByteArray(), QByteArray("next"));
}

// A FIFO nobody reads (left by a copy that has ended) takes no request and does not block.
TEST_F(TOneInstanceTest, RequestWithoutAReaderFailsAtOnce) {
    TOneInstance first(settings);
    ASSERT_TRUE(first.CheckSingleInstance());
    const QString fifo = QDir(settings).filePath(kFifo);
    ASSERT_TRUE(QFile::remove(fifo));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    TOneInstance second(settings);
    ASSERT_FALSE(second.CheckSingleInstance());
    EXPECT_FALSE(second.requestActivation());
}

TEST_F(TOneInstanceTest, LaunchedProgramsDoNotInheritTheMarker) {
    auto guard = std::make_unique<TOneInstance>(settings);
    ASSERT_TRUE(guard->CheckSingleInstance());
    QProcess& child = *procs.emplace_back(std::make_unique<QProcess>());
    child.start(QStringLiteral("sleep"), {QStringLiteral("60")});
    ASSERT_TRUE(child.waitForStarted(5000));

    guard.reset();  // this copy ends; the launched program lives on
    TOneInstance next(settings);
    EXPECT_TRUE(next.CheckSingleInstance());
}

// The marker belongs to the settings file: a second copy started with another runtime folder,
// or none, is still the second copy, and its request reaches the first.
TEST_F(TOneInstanceTest, SecondProcessEndsAtOnceWhateverItsRuntimeFolder) {
    QProcess* first = startProbe();
    ASSERT_TRUE(waitRunning(first));

    QProcessEnvironment other = QProcessEnvironment::systemEnvironment();
    other.insert(QStringLiteral("XDG_RUNTIME_DIR"), tmp.path(QStringLiteral("elsewhere")));
    QProcessEnvironment none = QProcessEnvironment::systemEnvironment();
    none.remove(QStringLiteral("XDG_RUNTIME_DIR"));
    for (const QProcessEnvironment& env : {QProcessEnvironment::systemEnvironment(), other, none}) {
        expectEndsAsSecondCopy(startProbe({}, env));
        EXPECT_EQ(nextLine(first), QByteArray("activated"));
    }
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
    const QString go = tmp.path(QStringLiteral("go"));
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
