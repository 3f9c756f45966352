// The single-instance guard in the real program: a second start ends at once and leaves the
// settings file as it was; a killed first copy does not block the next start.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QThread>
#include <memory>
#include <vector>

#include "components/TOneInstance.h"

#ifndef KAVRO_PROGRAM
#error "KAVRO_PROGRAM must name the kavro executable"
#endif

namespace kavro {
namespace {

class ProgramInstanceTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(tmp.isValid());
        for (const char* dir : {"config/Kavro", "data", "run", "home", "driveC/folder"})
            ASSERT_TRUE(QDir().mkpath(tmp.filePath(QLatin1String(dir))));
        ASSERT_TRUE(QFile::setPermissions(tmp.filePath(QStringLiteral("run")),
                                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        QFile drives(tmp.filePath(QStringLiteral("config/Kavro/drives.ini")));
        ASSERT_TRUE(drives.open(QIODevice::WriteOnly));
        drives.write("[Drives]\nC=" + QFile::encodeName(tmp.filePath(QStringLiteral("driveC"))) +
                     "\n");
        drives.close();

        env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), tmp.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_DATA_HOME"), tmp.filePath(QStringLiteral("data")));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), tmp.filePath(QStringLiteral("run")));
        env.insert(QStringLiteral("HOME"), tmp.filePath(QStringLiteral("home")));
        ini = tmp.filePath(QStringLiteral("config/Kavro/Kavro.ini"));
    }
    void TearDown() override {
        for (auto& p : procs) {
            if (p->state() != QProcess::NotRunning) {
                p->kill();
                p->waitForFinished(5000);
            }
        }
    }

    QProcess* start() {
        procs.push_back(std::make_unique<QProcess>());
        QProcess* p = procs.back().get();
        p->setProcessEnvironment(env);
        p->setProcessChannelMode(QProcess::MergedChannels);
        p->start(QStringLiteral(KAVRO_PROGRAM), {});
        EXPECT_TRUE(p->waitForStarted(5000));
        return p;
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
        TOneInstance probe;
        probe.setRuntimeDir(tmp.filePath(QStringLiteral("run")));
        return !probe.CheckSingleInstance();
    }

    QTemporaryDir tmp;
    QProcessEnvironment env;
    QString ini;
    std::vector<std::unique_ptr<QProcess>> procs;
};

TEST_F(ProgramInstanceTest, SecondStartEndsAtOnceAndTouchesNoSetting) {
    QProcess* first = start();
    ASSERT_TRUE(waitForFirstStartWrites(first)) << first->readAll().toStdString();
    const QByteArray before = iniBytes();
    const QDateTime modified = QFileInfo(ini).lastModified();

    QProcess* second = start();
    ASSERT_TRUE(second->waitForFinished(10000)) << "the second copy keeps running";
    EXPECT_EQ(second->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second->exitCode(), 0);
    EXPECT_EQ(iniBytes(), before);
    EXPECT_EQ(QFileInfo(ini).lastModified(), modified);
    EXPECT_EQ(first->state(), QProcess::Running);

    first->kill();  // SIGKILL: the first copy cleans nothing up
    ASSERT_TRUE(first->waitForFinished(5000));
    QProcess* next = start();
    EXPECT_FALSE(next->waitForFinished(3000)) << "the next start ended: "
                                              << next->readAll().toStdString();
    EXPECT_TRUE(markerHeld());
}

}  // namespace
}  // namespace kavro
