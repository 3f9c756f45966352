// The single-instance guard in the real program: a second start ends at once and leaves the
// settings file as it was; a killed first copy does not block the next start; on a real X
// desktop the second start brings the first copy's window to the front.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QThread>
#include <csignal>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "RequireTools.h"
#include "TempEnv.h"
#include "X11Desktop.h"
#include "components/TOneInstance.h"

#ifndef KAVRO_PROGRAM
#error "KAVRO_PROGRAM must name the kavro executable"
#endif

namespace kavro {
namespace {

class ProgramInstanceTest : public ::testing::Test {
  protected:
    void SetUp() override {
        for (const char* dir : {"config/Kavro", "driveC/folder"})
            ASSERT_TRUE(QDir().mkpath(tmp.path(QLatin1String(dir))));
        QFile drives(tmp.path(QStringLiteral("config/Kavro/drives.ini")));
        ASSERT_TRUE(drives.open(QIODevice::WriteOnly));
        drives.write("[Drives]\nC=" + QFile::encodeName(tmp.path(QStringLiteral("driveC"))) + "\n");
        drives.close();

        env = QProcessEnvironment::systemEnvironment();  // with the temporary home
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        ini = tmp.path(QStringLiteral("config/Kavro/Kavro.ini"));
    }
    void TearDown() override {
        // Newest first: the programs before the display they run on.
        for (auto it = procs.rbegin(); it != procs.rend(); ++it) {
            QProcess& p = **it;
            if (p.state() != QProcess::NotRunning) {
                p.kill();
                p.waitForFinished(5000);
            }
        }
    }

    QProcess* spawn(const QString& program, const QStringList& args,
                    const QProcessEnvironment& environment,
                    QProcess::ProcessChannelMode mode = QProcess::SeparateChannels) {
        procs.push_back(std::make_unique<QProcess>());
        QProcess* p = procs.back().get();
        p->setProcessEnvironment(environment);
        p->setProcessChannelMode(mode);
        p->start(program, args);
        EXPECT_TRUE(p->waitForStarted(5000)) << program.toStdString();
        return p;
    }
    QProcess* start() { return start(env); }
    QProcess* start(const QProcessEnvironment& environment) {
        return spawn(QStringLiteral(KAVRO_PROGRAM), {}, environment, QProcess::MergedChannels);
    }
    // A second start: it must end at once, with 0 and without a word.
    void expectSecondStartEnds(const QProcessEnvironment& environment) {
        QProcess* second = start(environment);
        ASSERT_TRUE(second->waitForFinished(10000)) << "the second copy keeps running";
        EXPECT_EQ(second->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(second->exitCode(), 0);
        EXPECT_EQ(second->readAll(), QByteArray());
    }
    QByteArray iniBytes() const {
        QFile file(ini);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // The first start's last write is StayInTray among the General defaults.
    bool waitForFirstStartWrites(QProcess* p) const {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 15000) {
            if (iniBytes().contains("StayInTray=")) return true;
            if (p->state() == QProcess::NotRunning) return false;
            QThread::msleep(20);
        }
        return false;
    }
    // True while some copy holds the marker. Only asked once no copy is still starting, so the
    // probe cannot take the marker from under one.
    bool markerHeld() const {
        TOneInstance probe(tmp.path(QStringLiteral("config/Kavro")));
        return !probe.CheckSingleInstance();
    }

    test::TempEnv tmp;
    QProcessEnvironment env;
    QString ini;
    std::vector<std::unique_ptr<QProcess>> procs;
};

TEST_F(ProgramInstanceTest, SecondStartEndsAtOnceAndTouchesNoSetting) {
    QProcess* first = start();
    ASSERT_TRUE(waitForFirstStartWrites(first)) << first->readAll().toStdString();
    const QByteArray before = iniBytes();
    const QDateTime modified = QFileInfo(ini).lastModified();

    // Another runtime folder (su, ssh, some autostart paths) and no display at all: still the
    // second copy of this settings file, and it ends quietly instead of failing to open a display.
    QProcessEnvironment bare = env;
    bare.insert(QStringLiteral("XDG_RUNTIME_DIR"), tmp.path(QStringLiteral("home")));
    for (const char* var : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
        bare.remove(QString::fromLatin1(var));
    for (const QProcessEnvironment& secondEnv : {env, bare}) expectSecondStartEnds(secondEnv);
    EXPECT_EQ(iniBytes(), before);
    EXPECT_EQ(QFileInfo(ini).lastModified(), modified);
    EXPECT_EQ(first->state(), QProcess::Running);

    first->kill();  // SIGKILL: the first copy cleans nothing up
    ASSERT_TRUE(first->waitForFinished(5000));
    QProcess* next = start();
    EXPECT_FALSE(next->waitForFinished(3000))
        << "the next start ended: " << next->readAll().toStdString();
    EXPECT_TRUE(markerHeld());
}

// A logout (SIGHUP), kill or a service manager (SIGTERM) and Ctrl+C (SIGINT) end the program
// the way Exit does: the window positions are written, the exit code is 0 and the guard is free
// for the next start.
TEST_F(ProgramInstanceTest, EndSignalsEndTheProgramAsExitDoes) {
    for (const int signalNumber : {SIGTERM, SIGHUP, SIGINT}) {
        SCOPED_TRACE(::strsignal(signalNumber));
        // With StayInTray set a close only hides the window; the signal must end it for real.
        QFile settings(ini);
        ASSERT_TRUE(settings.open(QIODevice::WriteOnly | QIODevice::Truncate));
        settings.write("[General]\nStayInTray=1\n");
        settings.close();
        QProcess* copy = start();
        // The start's last repair is the second group's first entry.
        QElapsedTimer clock;
        clock.start();
        while (!iniBytes().contains("[Mbutton2]") && clock.elapsed() < 15000 &&
               copy->state() == QProcess::Running)
            QThread::msleep(20);
        ASSERT_TRUE(iniBytes().contains("[Mbutton2]")) << copy->readAll().toStdString();

        ASSERT_EQ(::kill(static_cast<pid_t>(copy->processId()), signalNumber), 0);
        ASSERT_TRUE(copy->waitForFinished(10000)) << "the program did not end";
        EXPECT_EQ(copy->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(copy->exitCode(), 0);
        const QByteArray written = iniBytes();
        for (const char* value : {"\nLeftPos=", "\nTopPos=", "\nPropLeftPos=225\n",
                                  "\nPropTopPos=209\n", "\nStayInTray=1\n"})
            EXPECT_TRUE(written.contains(value)) << value << " missing in\n" << written.constData();
        EXPECT_FALSE(markerHeld());
    }
}

// Nobody answers a message box at a logout: positions that cannot be stored are named on
// standard error, and the program still ends.
TEST_F(ProgramInstanceTest, EndSignalWithSettingsThatCannotBeWrittenStillEnds) {
    QProcess* copy = start();
    ASSERT_TRUE(waitForFirstStartWrites(copy)) << copy->readAll().toStdString();
    ASSERT_TRUE(QFile::remove(ini));
    ASSERT_TRUE(QDir().mkdir(ini));  // the store cannot replace a folder
    ASSERT_EQ(::kill(static_cast<pid_t>(copy->processId()), SIGTERM), 0);
    ASSERT_TRUE(copy->waitForFinished(10000)) << "the program did not end";
    EXPECT_EQ(copy->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(copy->exitCode(), 0);
    EXPECT_TRUE(copy->readAll().contains("the window positions were not stored"));
    EXPECT_TRUE(QFileInfo(ini).isDir());
}

// Polls a condition (a window property set by another process) until it holds or time runs out.
bool waitFor(const std::function<bool()>& condition, int milliseconds = 15000) {
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        if (clock.elapsed() > milliseconds) return false;
        QThread::msleep(20);
    }
    return true;
}

// The tests' X desktop (Xvfb with openbox): the copies run on the xcb platform, and the window
// system, not Qt, says where their windows are (xprop, xdotool). The tray is brought up when a
// test needs one.
class SecondStartOnX11Test : public ProgramInstanceTest {
  protected:
    void SetUp() override {
        ProgramInstanceTest::SetUp();
        if (HasFatalFailure()) return;
        KAVRO_REQUIRE_TOOLS("trayer", "xprop", "xdotool", "xmessage");
        desktop = std::make_unique<test::X11Desktop>(env);
        if (desktop->skipped()) GTEST_SKIP() << desktop->problem().toStdString();
        ASSERT_FALSE(desktop->display().isEmpty()) << desktop->problem().toStdString();
        env = desktop->environment();
    }

    QByteArray x(const QString& tool, const QStringList& args) {
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(tool, args);
        if (!p.waitForFinished(10000)) return {};
        return p.readAllStandardOutput();
    }
    // The main window of a copy (its title begins " Kavro v"), as a number; 0 while there is
    // none.
    qulonglong mainWindow(QProcess* copy) {
        const QByteArray ids =
            x(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--pid"),
                                          QString::number(copy->processId()),
                                          QStringLiteral("--name"), QStringLiteral("^ Kavro v")});
        return ids.trimmed().split('\n').first().toULongLong();
    }
    // "Normal", "Iconic", or "" for a window that is withdrawn (hidden).
    QString wmState(qulonglong window) {
        const QString out = QString::fromLatin1(
            x(QStringLiteral("xprop"),
              {QStringLiteral("-id"), QString::number(window), QStringLiteral("WM_STATE")}));
        const auto match = QRegularExpression(QStringLiteral("window state: (\\w+)")).match(out);
        return match.hasMatch() ? match.captured(1) : QString();
    }
    // The windows of a root property, in its order.
    QList<qulonglong> rootWindows(const char* property) {
        const QString out = QString::fromLatin1(
            x(QStringLiteral("xprop"), {QStringLiteral("-root"), QString::fromLatin1(property)}));
        QList<qulonglong> ids;
        auto it = QRegularExpression(QStringLiteral("0x[0-9a-f]+")).globalMatch(out);
        while (it.hasNext()) ids << it.next().captured().toULongLong(nullptr, 16);
        return ids;
    }
    qulonglong activeWindow() { return rootWindows("_NET_ACTIVE_WINDOW").value(0); }
    // Shown, holding the focus and above the other programs' windows (a dock such as the tray
    // stays above everything).
    bool inFront(qulonglong window) {
        if (wmState(window) != QLatin1String("Normal") || activeWindow() != window) return false;
        const QList<qulonglong> stacking = rootWindows("_NET_CLIENT_LIST_STACKING");
        for (qulonglong other : otherWindows)
            if (stacking.indexOf(other) > stacking.indexOf(window)) return false;
        return true;
    }
    std::string describe(qulonglong window) {
        QStringList stacking;
        for (qulonglong w : rootWindows("_NET_CLIENT_LIST_STACKING"))
            stacking << QString::number(w);
        return QStringLiteral("window %1: state '%2', active %3, stacking %4")
            .arg(window)
            .arg(wmState(window))
            .arg(activeWindow())
            .arg(stacking.join(QLatin1Char(' ')))
            .toStdString();
    }

    std::vector<qulonglong> otherWindows;
    std::unique_ptr<test::X11Desktop> desktop;  // ends after the programs on it (TearDown)
};

TEST_F(SecondStartOnX11Test, SecondStartBringsTheWindowToTheFront) {
    QFile settings(ini);
    ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
    settings.write("[General]\nStayInTray=1\nCloseFormAfter=0\n");
    settings.close();
    QProcess* first = start();
    qulonglong window = 0;
    ASSERT_TRUE(waitFor([&] {
        window = mainWindow(first);
        return window != 0 && inFront(window);
    })) << first->readAll().toStdString();
    // No tray: Escape falls back to minimising the window, and with no task bar (none runs
    // here) nothing but a second start can bring it back.
    x(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Escape")});
    ASSERT_TRUE(waitFor([&] { return wmState(window) == QLatin1String("Iconic"); }))
        << describe(window);

    expectSecondStartEnds(env);
    EXPECT_TRUE(waitFor([&] { return inFront(window); })) << "from minimised: " << describe(window);

    // Behind the window of another program, which has the focus.
    spawn(QStringLiteral("xmessage"),
          {QStringLiteral("-geometry"), QStringLiteral("800x600+0+0"),
           QStringLiteral("another program")},
          env);
    qulonglong otherWindow = 0;
    ASSERT_TRUE(waitFor([&] {
        otherWindow =
            x(QStringLiteral("xdotool"),
              {QStringLiteral("search"), QStringLiteral("--class"), QStringLiteral("xmessage")})
                .trimmed()
                .toULongLong();
        return otherWindow != 0 && activeWindow() == otherWindow;
    })) << "the other program's window did not come up";
    otherWindows.push_back(otherWindow);

    expectSecondStartEnds(env);
    EXPECT_TRUE(waitFor([&] { return inFront(window); })) << "from behind: " << describe(window);

    // Hidden in the tray: Escape puts the window there once a tray runs. The tray may take a
    // moment to be seen; until then Escape minimises, and the second start brings it back.
    ASSERT_TRUE(desktop->startTray()) << "the tray did not come up";
    bool hidden = false;
    for (int attempt = 0; attempt < 20 && !hidden; ++attempt) {
        x(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Escape")});
        ASSERT_TRUE(waitFor([&] { return wmState(window) != QLatin1String("Normal"); }))
            << "Escape: " << describe(window);
        hidden = wmState(window).isEmpty();
        expectSecondStartEnds(env);
        EXPECT_TRUE(waitFor([&] { return inFront(window); }))
            << (hidden ? "from the tray: " : "from minimised: ") << describe(window);
    }
    EXPECT_TRUE(hidden) << "the window never went to the tray";
    EXPECT_EQ(first->state(), QProcess::Running);
}

}  // namespace
}  // namespace kavro
