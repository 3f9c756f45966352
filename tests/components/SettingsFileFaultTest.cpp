// A settings file that cannot be read (a FIFO, a folder or a file without read permission in
// place of Kavro.ini or drives.ini) stops every program that needs it at once, with a message
// naming the file and exit code 2, and leaves it as it is. A FIFO used to hold them for good.
// The drive table is needed where a stored folder is placed on this system; an index placed
// through the table kept beside it needs none.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <functional>

#include "TempEnv.h"

#if !defined(KAVRO_PROGRAM) || !defined(KAVRO_CLI)
#error "KAVRO_PROGRAM and KAVRO_CLI must name the programs"
#endif

namespace kavro {
namespace {

struct Fault {
    const char* name;
    std::function<bool(const QString&)> make;  // false: cannot be made here
    mode_t type;                               // what stands in the file's place afterwards
};

const Fault kFaults[] = {
    {"FIFO", [](const QString& at) { return ::mkfifo(QFile::encodeName(at), 0600) == 0; }, S_IFIFO},
    {"folder", [](const QString& at) { return QDir().mkpath(at); }, S_IFDIR},
    // Root reads any file whatever its mode: the row needs a user without that power.
    {"file without read permission",
     [](const QString& at) {
         QFile file(at);
         if (::geteuid() == 0 || !file.open(QIODevice::WriteOnly)) return false;
         file.write("[General]\nDrives=C\n");
         file.close();
         return ::chmod(QFile::encodeName(at), 0200) == 0;
     },
     S_IFREG},
};

struct Command {
    const char* name;
    const char* program;
    QStringList args;
};

TEST(SettingsFileFault, EveryProgramRefusesItByName) {
    const Command runs[] = {
        {"kavro-cli history", KAVRO_CLI, {QStringLiteral("history")}},
        {"kavro-cli pinned", KAVRO_CLI, {QStringLiteral("pinned")}},
        {"kavro-cli search", KAVRO_CLI, {QStringLiteral("search"), QStringLiteral("alpha")}},
        {"kavro-cli paths", KAVRO_CLI, {QStringLiteral("paths")}},
        {"kavro --search-service", KAVRO_PROGRAM, {QStringLiteral("--search-service")}},
    };
    for (const char* fileName : {"Kavro.ini", "drives.ini"}) {
        for (const Fault& fault : kFaults) {
            SCOPED_TRACE(std::string(fileName) + ", " + fault.name);
            test::TempEnv tmp;
            const QString folder = tmp.makeDir(QStringLiteral("config/Kavro"));
            const QString drive = tmp.makeDir(QStringLiteral("driveC"));
            const bool driveTable = QLatin1String(fileName) == QLatin1String("drives.ini");
            if (!driveTable) {
                QFile drives(folder + QStringLiteral("/drives.ini"));
                ASSERT_TRUE(drives.open(QIODevice::WriteOnly));
                drives.write("[Drives]\nC=" + QFile::encodeName(drive) + "\n");
            } else {
                // Folders to place, so that the lists need the drive table.
                QFile settings(folder + QStringLiteral("/Kavro.ini"));
                ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
                settings.write(
                    "[History]\nEntry1=C:\\Letters\n"
                    "[Permanent%20History]\nEntry1=C:\\Letters\n");
            }
            const QString file = folder + QLatin1Char('/') + QLatin1String(fileName);
            if (!fault.make(file)) {
                std::printf("[   NOTE   ] %s in place of %s cannot be made as this user\n",
                            fault.name, fileName);
                continue;
            }
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
            for (const Command& run : runs) {
                SCOPED_TRACE(run.name);
                // Without an index there is nothing a search or a listing needs the drive
                // table for; the index's own table places its folders (tested with the
                // command line's index cases).
                if (driveTable &&
                    QString::fromLatin1(run.name).contains(QLatin1String("kavro-cli ")) &&
                    (run.args.first() == QLatin1String("search") ||
                     run.args.first() == QLatin1String("paths")))
                    continue;
                QProcess p;
                p.setProcessEnvironment(env);
                p.start(QString::fromLocal8Bit(run.program), run.args);
                ASSERT_TRUE(p.waitForStarted(5000));
                if (!p.waitForFinished(10000)) {
                    p.kill();
                    p.waitForFinished(5000);
                    ADD_FAILURE() << "still running after 10 s";
                    continue;
                }
                EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
                EXPECT_EQ(p.exitCode(), 2);
                EXPECT_EQ(p.readAllStandardOutput(), QByteArray());
                const QByteArray errors = p.readAllStandardError();
                EXPECT_TRUE(errors.contains("cannot read " + QFile::encodeName(file) + ": "))
                    << errors.constData();
            }
            struct stat st {};
            ASSERT_EQ(::lstat(QFile::encodeName(file), &st), 0);
            EXPECT_EQ(st.st_mode & S_IFMT, fault.type) << "the file was replaced";
        }
    }
}

// The window names the file before anything else and waits for the message to be read; it has
// not hung in the first read of the file.
TEST(SettingsFileFault, WindowNamesTheFileAtStart) {
    for (const char* fileName : {"Kavro.ini", "drives.ini"}) {
        SCOPED_TRACE(fileName);
        test::TempEnv tmp;
        const QString file = tmp.makeDir(QStringLiteral("config/Kavro")) + QLatin1Char('/') +
                             QLatin1String(fileName);
        ASSERT_EQ(::mkfifo(QFile::encodeName(file), 0600), 0);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        QProcess window;
        window.setProcessEnvironment(env);
        window.setReadChannel(QProcess::StandardError);
        window.start(QStringLiteral(KAVRO_PROGRAM), {});
        ASSERT_TRUE(window.waitForStarted(5000));
        const QByteArray expected =
            "kavro: cannot read " + QFile::encodeName(file) + ": it is not a regular file\n";
        QByteArray errors;
        while (!errors.contains(expected) && window.waitForReadyRead(10000))
            errors += window.readAllStandardError();
        EXPECT_TRUE(errors.contains(expected)) << errors.constData();
        window.kill();
        window.waitForFinished(5000);
    }
}

}  // namespace
}  // namespace kavro
