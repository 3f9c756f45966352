/*
 * Checks that starting a file manager, the desktop's opener or a terminal hands over a folder byte
 * for byte. The first tests look only at splitCommand and at the plan, the argument list and
 * working folder chosen for a request, and start nothing. The LauncherOnDisk tests put small shell
 * scripts into a temporary folder and launch them. Launched programs run detached, so a script
 * reports through files that the test waits for; the tests check those files, the returned
 * LaunchResult and that no child process remains.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <cerrno>

#include "QtPrinters.h"
#include "TempHome.h"
#include "platform/DriveTable.h"
#include "platform/Launcher.h"
#include "platform/PathCodec.h"

namespace kavro {
namespace {

using Kind = LaunchRequest::Kind;

// The explicit size carries the bytes over whole, without a search for a NUL. Bytes that are not
// UTF-8 survive as escapes that toNativeBytes turns back.
QString bytesPath(const QByteArray& bytes) {
    return fromNativeBytes(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())));
}

// 127 two-byte letters and one ASCII letter: a 255-byte name, the most a Linux name can have.
QByteArray longName() {
    // 127 * 2 zero bytes make 127 pairs, each replaced by the two bytes of one letter: 254 bytes,
    // and the x makes 255.
    return QByteArray(127 * 2, '\0').replace(QByteArray(2, '\0'), "\xC3\xA9") + "x";
}

QList<QByteArray> nativeArgv(const QStringList& argv) {
    QList<QByteArray> out;
    for (const QString& a : argv) out << toNativeBytes(a);
    return out;
}

struct SplitCase {
    const char* name;
    QString command;
    QStringList expected;
};

// A backslash is an ordinary character here, unlike in a shell, so Windows paths need no doubling.
// Double quotes only switch splitting at blanks off and on: in a"b c"d e they open and close
// inside one word, which gives ab cd and then e.
TEST(SplitCommand, SplitsOnBlanksAndGroupsQuotedWords) {
    const SplitCase cases[] = {
        {"one word", "thunar", {"thunar"}},
        {"empty", "", {}},
        {"only blanks", "  \t ", {}},
        {"blanks and tabs between words",
         "  nautilus \t --new-window  ",
         {"nautilus", "--new-window"}},
        {"quoted program with blanks",
         "\"C:\\Program Files\\fm.exe\" /e",
         {"C:\\Program Files\\fm.exe", "/e"}},
        {"quotes inside a word join it", "a\"b c\"d e", {"ab cd", "e"}},
        {"empty quotes are an empty word", "fm \"\" x", {"fm", "", "x"}},
        {"unterminated quote runs to the end", "fm \"a b", {"fm", "a b"}},
        {"backslashes are plain", "fm a\\ b", {"fm", "a\\", "b"}},
        {"windows default", "explorer.exe /n,/e,", {"explorer.exe", "/n,/e,"}},
    };
    for (const SplitCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(splitCommand(c.command), c.expected);
    }
}

// C is the root, so C:\Data becomes /Data, and H is a home folder, so H:\x becomes /home/me/x.
// Other letters stay unmapped, which the Q: case relies on.
DriveTable launchDrives() {
    DriveTable drives;
    drives.set(QLatin1Char('C'), QStringLiteral("/"));
    drives.set(QLatin1Char('H'), QStringLiteral("/home/me"));
    return drives;
}

struct PlanCase {
    const char* name;
    LaunchRequest request;
    QList<QByteArray> expected;
};

TEST(LauncherPlan, EveryFolderIsOneArgumentWithItsExactBytes) {
    const DriveTable drives = launchDrives();
    const SystemLauncher launcher(drives);
    const QString invalid = bytesPath("/data/caf\xE9/\xFF\xFE");
    const QString longPath = bytesPath("H:\\" + longName());
    // In each request the third value is the file manager command, the fourth the folder as shown
    // and the fifth, where given, the native path that wins over it. A folder must not look like
    // an option: H:\-rf becomes the absolute /home/me/-rf, and --help, which has no drive, gets ./
    // in front. A backslash separates folders only in drive form; in /srv/a\b it belongs to the
    // name. A blank command, or one that names explorer.exe, falls back to xdg-open without its
    // switches.
    const PlanCase cases[] = {
        {"explorer on a drive path",
         {Kind::Explorer, {}, {}, "C:\\Data\\Letters"},
         {"xdg-open", "/Data/Letters"}},
        {"leading dash after a drive",
         {Kind::Explorer, {}, {}, "H:\\-rf"},
         {"xdg-open", "/home/me/-rf"}},
        {"leading dash without a drive",
         {Kind::Explorer, {}, {}, "--help"},
         {"xdg-open", "./--help"}},
        {"newline", {Kind::Explorer, {}, {}, "H:\\a\nb"}, {"xdg-open", "/home/me/a\nb"}},
        {"double quotes",
         {Kind::Explorer, {}, {}, "H:\\say \"hi\""},
         {"xdg-open", "/home/me/say \"hi\""}},
        {"command substitution",
         {Kind::Explorer, {}, {}, "C:\\tmp\\$(touch x)`id`;|&"},
         {"xdg-open", "/tmp/$(touch x)`id`;|&"}},
        {"native path with a backslash",
         {Kind::Explorer, {}, {}, "/srv/a\\b"},
         {"xdg-open", "/srv/a\\b"}},
        {"invalid UTF-8",
         {Kind::Explorer, {}, {}, invalid},
         {"xdg-open", "/data/caf\xE9/\xFF\xFE"}},
        {"255-byte name",
         {Kind::Explorer, {}, {}, longPath},
         {"xdg-open", "/home/me/" + longName()}},
        {"unmapped letter passes as typed",
         {Kind::Explorer, {}, {}, "Q:\\x"},
         {"xdg-open", "Q:\\x"}},
        {"file manager with arguments",
         {Kind::FileManager, {}, "\"/opt/My FM/fm\" --new-window", "H:\\-x \"y\""},
         {"/opt/My FM/fm", "--new-window", "/home/me/-x \"y\""}},
        {"file manager in drive form",
         {Kind::FileManager, {}, "C:\\opt\\fm", "H:\\"},
         {"/opt/fm", "/home/me"}},
        {"explorer.exe default",
         {Kind::FileManager, {}, "explorer.exe /n,/e,", "H:\\a b"},
         {"xdg-open", "/home/me/a b"}},
        {"explorer.exe any case and folder",
         {Kind::FileManager, {}, "C:\\Windows\\EXPLORER.EXE /e", "H:\\"},
         {"xdg-open", "/home/me"}},
        {"no file manager configured",
         {Kind::FileManager, {}, "  ", "H:\\x"},
         {"xdg-open", "/home/me/x"}},
        // A folder of the index comes with the path its records give; it is taken as it is.
        {"known folder of the index",
         {Kind::Explorer, {}, {}, "H:\\a\\b", "/elsewhere/a\\b"},
         {"xdg-open", "/elsewhere/a\\b"}},
        {"known folder for a file manager",
         {Kind::FileManager, {}, "fm", "C:\\x", "/other/x"},
         {"fm", "/other/x"}},
    };
    for (const PlanCase& c : cases) {
        SCOPED_TRACE(c.name);
        const SystemLauncher::Plan plan = launcher.plan(c.request);
        EXPECT_EQ(nativeArgv(plan.argv), c.expected);
        // These kinds pass the folder as an argument and set no working folder; a Shell request
        // does the reverse.
        EXPECT_EQ(plan.workDir, QString());
    }
}

// With PATH reduced to one folder, a test decides which programs are found by name, whatever the
// machine has installed.
class LauncherOnDisk : public TempHome {
  protected:
    void SetUp() override {
        // This override replaces the base one, which has to run as well to move HOME and the XDG
        // folders into the temporary folder.
        TempHome::SetUp();
        m_bin = path(QStringLiteral("bin"));
        ASSERT_TRUE(QDir().mkpath(m_bin));
        setVar("PATH", m_bin);
        setVar("TERMINAL", QString());
    }
    void makeProgram(const QString& file, const QByteArray& script) {
        QDir().mkpath(QFileInfo(file).absolutePath());
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(script);
        // Closing writes out the buffered script and drops the write descriptor; Linux refuses to
        // run a file that is open for writing (ETXTBSY).
        f.close();
        ASSERT_TRUE(f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    }
    // Waits for the launched program's output file; the program runs detached, so there is no
    // process to wait for.
    QByteArray waitForFile(const QString& file) {
        // Polls every 10 ms for at most 20 seconds. kRecorder renames its finished files into
        // place, so what is found there is complete.
        QDeadlineTimer deadline(20000);
        while (!QFileInfo::exists(file) && !deadline.hasExpired()) QThread::msleep(10);
        QFile f(file);
        // The marker tells a file that did not come from an empty one, which is what the recorder
        // leaves when it got no arguments.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<not written>");
    }
    QString m_bin;
};

// Records its arguments (NUL-terminated), its working folder and whether descriptor
// $KAVRO_TEST_FD is open, each into a file beside itself, renamed into place when complete.
const QByteArray kRecorder =
    "#!/bin/sh\n"
    "PATH=/usr/bin:/bin\n"
    "dir=${0%/*}\n"
    "if [ -e \"/proc/$$/fd/$KAVRO_TEST_FD\" ]; then echo open; else echo closed; fi > "
    "\"$dir/fd.tmp\"\n"
    "/bin/pwd -P > \"$dir/cwd.tmp\"\n"
    "for a in \"$@\"; do printf '%s\\0' \"$a\"; done > \"$dir/argv.tmp\"\n"
    "mv \"$dir/fd.tmp\" \"$dir/fd\"; mv \"$dir/cwd.tmp\" \"$dir/cwd\"; mv \"$dir/argv.tmp\" "
    "\"$dir/argv\"\n";

struct TerminalCase {
    const char* name;
    QStringList onPath;
    QString terminalVar;
    QStringList expected;  // names relative to the bin folder, then arguments
};

TEST_F(LauncherOnDisk, ShellPicksTheUsersTerminal) {
    // The order is x-terminal-emulator, then $TERMINAL if its program is on PATH, then a list of
    // common terminals. nosuch is not there, so konsole is taken before xterm; with nothing
    // installed the argument list is empty.
    const TerminalCase cases[] = {
        {"distribution's choice first",
         {"x-terminal-emulator", "xterm"},
         "xterm",
         {"x-terminal-emulator"}},
        {"then $TERMINAL with its arguments",
         {"kitty", "xterm"},
         "kitty --single-instance",
         {"kitty", "--single-instance"}},
        {"$TERMINAL that is not installed", {"konsole", "xterm"}, "nosuch", {"konsole"}},
        {"common terminals in order", {"xterm", "xfce4-terminal"}, "", {"xfce4-terminal"}},
        {"none at all", {}, "", {}},
    };
    for (const TerminalCase& c : cases) {
        SCOPED_TRACE(c.name);
        // An empty bin folder for each case keeps the programs of the case before from being
        // found.
        QDir(m_bin).removeRecursively();
        QDir().mkpath(m_bin);
        for (const QString& name : c.onPath)
            makeProgram(m_bin + QLatin1Char('/') + name, "#!/bin/sh\n");
        setVar("TERMINAL", c.terminalVar);
        QStringList expected = c.expected;
        if (!expected.isEmpty()) expected.first() = m_bin + QLatin1Char('/') + expected.first();

        const DriveTable drives = launchDrives();
        const SystemLauncher::Plan plan =
            SystemLauncher(drives).plan({Kind::Shell, {}, {}, QStringLiteral("H:\\-a\nb")});
        EXPECT_EQ(plan.argv, expected);
        // The folder, with its leading dash and newline, travels as the working folder and stays
        // out of argv, where a terminal could take it for an option.
        EXPECT_EQ(plan.workDir, QStringLiteral("/home/me/-a\nb"));
    }
}

// A launch really starts the program with exactly these bytes and no shell in between: a shell
// would split, unquote or run parts of this name.
TEST_F(LauncherOnDisk, FileManagerReceivesTheExactBytesAsOneArgument) {
    const QString tools = path(QStringLiteral("my tools"));
    makeProgram(tools + QStringLiteral("/record"), kRecorder);
    // If a shell saw this text, $(touch ...) would create the file pwned in the temporary folder,
    // which is checked below. The folder need not exist, as the recorder only writes down what it
    // was given.
    const QByteArray hostile = "/x/-n \"q\" \\ $(touch " + toNativeBytes(path()) +
                               "/pwned) `id` ;|& *\n\xE9\xFF" + "/" + longName();

    // A descriptor the program forgot to mark close-on-exec must not reach the launched program.
    const int leaked = ::open("/dev/null", O_RDONLY);
    ASSERT_GE(leaked, 0);
    setVar("KAVRO_TEST_FD", QString::number(leaked));

    DriveTable drives = launchDrives();
    SystemLauncher launcher(drives);
    EXPECT_TRUE(
        launcher
            .launch({Kind::FileManager, {}, "\"" + tools + "/record\" --open", bytesPath(hostile)})
            .started());
    // The descriptor is kept open until the recorder has written its last file, so a closed one
    // there can only come from the launch itself.
    const QByteArray argv = waitForFile(tools + QStringLiteral("/argv"));
    ::close(leaked);

    // Each argument ends in a NUL, so this is exactly two arguments: the configured --open, then
    // the folder in one piece.
    EXPECT_EQ(argv, QByteArray("--open") + '\0' + hostile + '\0');
    EXPECT_EQ(waitForFile(tools + QStringLiteral("/fd")), QByteArray("closed\n"));
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("pwned"))));

    // The intermediate process has been reaped and the program itself belongs to init: no child
    // of ours is left, running or dead.
    errno = 0;
    // With WNOHANG, waitpid gives 0 for a child still running and a process id for a dead one not
    // yet reaped; -1 with ECHILD means there is no child at all.
    EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
}

TEST_F(LauncherOnDisk, ShellStartsInTheExactFolder) {
    makeProgram(m_bin + QStringLiteral("/x-terminal-emulator"), kRecorder);
    const QByteArray base = toNativeBytes(path());
    const QByteArray names[] = {"-dash \"q\" \\ $(x)", "new\nline", "caf\xE9\xFF", longName()};
    QByteArray folder = base;
    // Each folder lies inside the one before, so one launch covers all four names.
    for (const QByteArray& name : names) {
        folder += "/" + name;
        ASSERT_EQ(::mkdir(folder.constData(), 0700), 0) << name.constData();
    }
    DriveTable drives;
    drives.set(QLatin1Char('C'), QStringLiteral("/"));
    SystemLauncher launcher(drives);
    EXPECT_TRUE(
        launcher.launch({Kind::Shell, {}, {}, toDrivePath(bytesPath(folder), drives)}).started());

    EXPECT_EQ(waitForFile(m_bin + QStringLiteral("/cwd")), folder + "\n");
    // An empty file, not the <not written> marker: the terminal was started without arguments.
    EXPECT_EQ(waitForFile(m_bin + QStringLiteral("/argv")), QByteArray());
}

TEST_F(LauncherOnDisk, ShellStartsInAFolderDeeperThanPathMax) {
    makeProgram(m_bin + QStringLiteral("/x-terminal-emulator"), kRecorder);
    QByteArray folder = toNativeBytes(path());
    // Each level is made relative to the descriptor of its parent, since mkdir and open refuse a
    // path longer than PATH_MAX.
    int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(fd, 0);
    for (int depth = 0; depth < 20; ++depth) {  // 20 x 256 bytes: beyond PATH_MAX (4096)
        // mid(2) drops one two-byte letter and leaves 253 bytes, so with the depth in front the
        // names have 254 bytes for 0 to 9 and 255 for 10 to 19.
        const QByteArray name = QByteArray::number(depth) + longName().mid(2);
        ASSERT_EQ(::mkdirat(fd, name.constData(), 0700), 0);
        const int child = ::openat(fd, name.constData(), O_RDONLY | O_DIRECTORY);
        ::close(fd);
        ASSERT_GE(child, 0);
        fd = child;
        folder += "/" + name;
    }
    ::close(fd);
    // The loop added 10 x 255 + 10 x 256 = 5110 bytes, slashes included.
    ASSERT_GT(folder.size(), 4096);

    DriveTable drives;
    SystemLauncher(drives).launch({Kind::Shell, {}, {}, bytesPath(folder)});
    EXPECT_EQ(waitForFile(m_bin + QStringLiteral("/cwd")), folder + "\n");
}

struct FailureCase {
    const char* name;
    LaunchRequest request;
    LaunchResult::Status status;
    QString program;
    int error;
};

// A program that cannot be started, or a folder a terminal cannot start in, is reported with
// the program and the reason; nothing is left behind either way.
TEST_F(LauncherOnDisk, FailedLaunchesReportTheProgramAndTheReason) {
    // The script exists, but exec reports ENOENT when the interpreter on its first line does not;
    // the report still names the file manager.
    makeProgram(path(QStringLiteral("bad-interpreter")), "#!/no/such/shell\n");
    makeProgram(path(QStringLiteral("not-executable")), "#!/bin/sh\n");
    // makeProgram sets the execute bit; without one, exec fails with EACCES even for root.
    ASSERT_TRUE(QFile::setPermissions(path(QStringLiteral("not-executable")), QFile::ReadOwner));
    using Status = LaunchResult::Status;
    const FailureCase cases[] = {
        {"configured file manager not installed",
         {Kind::FileManager, {}, "no-such-program --x", "H:\\"},
         Status::ProgramNotStarted,
         "no-such-program",
         ENOENT},
        {"configured file manager path missing",
         {Kind::FileManager, {}, path(QStringLiteral("missing/fm")), "H:\\"},
         Status::ProgramNotStarted,
         path(QStringLiteral("missing/fm")),
         ENOENT},
        {"interpreter of the file manager missing",
         {Kind::FileManager, {}, path(QStringLiteral("bad-interpreter")), "H:\\"},
         Status::ProgramNotStarted,
         path(QStringLiteral("bad-interpreter")),
         ENOENT},
        {"file manager not executable",
         {Kind::FileManager, {}, path(QStringLiteral("not-executable")), "H:\\"},
         Status::ProgramNotStarted,
         path(QStringLiteral("not-executable")),
         EACCES},
        {"no xdg-open",
         {Kind::Explorer, {}, {}, "H:\\"},
         Status::ProgramNotStarted,
         "xdg-open",
         ENOENT},
        {"no terminal",
         {Kind::Shell, {}, {}, "H:\\"},
         Status::ProgramNotStarted,
         "x-terminal-emulator",
         ENOENT},
    };
    DriveTable drives = launchDrives();
    SystemLauncher launcher(drives);
    // The bin folder is still empty during this loop, which is what makes xdg-open and the
    // terminal fail. For the terminal the plan is an empty argument list, yet the result names
    // x-terminal-emulator.
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.name);
        const LaunchResult result = launcher.launch(c.request);
        EXPECT_EQ(result.status, c.status);
        EXPECT_EQ(result.program, c.program);
        EXPECT_EQ(result.error, c.error);
    }

    // A listed folder deleted since: the terminal is not started anywhere else.
    makeProgram(m_bin + QStringLiteral("/x-terminal-emulator"), kRecorder);
    const LaunchResult gone =
        launcher.launch({Kind::Shell, {}, {}, path(QStringLiteral("no-such-folder"))});
    EXPECT_EQ(gone.status, Status::FolderNotEntered);
    EXPECT_EQ(gone.error, ENOENT);
    EXPECT_TRUE(launcher.launch({Kind::Shell, {}, {}, path()}).started());
    EXPECT_EQ(waitForFile(m_bin + QStringLiteral("/argv")), QByteArray());  // written last
    EXPECT_EQ(waitForFile(m_bin + QStringLiteral("/cwd")), toNativeBytes(path()) + "\n");

    errno = 0;
    EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
}

// The report of a launch comes when the program has started, not when it ends: a program that
// waits (here for the test) does not hold the launch.
TEST_F(LauncherOnDisk, LaunchReturnsWhileTheProgramRuns) {
    const QByteArray gate = toNativeBytes(path(QStringLiteral("gate")));
    // The FIFO holds the script at its read until the test opens the other end. That happens only
    // after launch() has returned, so a launch that waited for the program to end would not get
    // there.
    ASSERT_EQ(::mkfifo(gate.constData(), 0600), 0);
    makeProgram(
        path(QStringLiteral("waiting-fm")),
        "#!/bin/sh\nread line < \"" + gate + "\"\necho \"$line\" > \"" + gate + ".done\"\n");
    DriveTable drives = launchDrives();
    EXPECT_TRUE(SystemLauncher(drives)
                    .launch({Kind::FileManager, {}, path(QStringLiteral("waiting-fm")), "H:\\"})
                    .started());
    QFile release(QString::fromLocal8Bit(gate));
    ASSERT_TRUE(release.open(QIODevice::WriteOnly));  // blocks until the program opens it
    release.write("go\n");
    release.close();
    EXPECT_EQ(waitForFile(QString::fromLocal8Bit(gate + ".done")), QByteArray("go\n"));
}

}  // namespace
}  // namespace kavro
