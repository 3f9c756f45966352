#include "platform/Launcher.h"

#include <fcntl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QFileInfo>
#include <QStandardPaths>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <vector>

#include "platform/DriveTable.h"
#include "platform/PathCodec.h"

extern char** environ;

namespace kavro {

namespace {

bool isBlank(QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); }

// The folder as the launched program receives it: the native path when the letter is mapped,
// otherwise the text as the user typed it (the program then reports it). A leading "-" would
// read as an option, so such a relative text is made "./-...", which names the same thing.
QString nativeFolder(const LaunchRequest& request, const DriveTable& drives) {
    if (!request.nativePath.isEmpty()) return request.nativePath;
    return NativePath(request.path, drives).value_or(request.path);
}

QString folderArgument(const LaunchRequest& request, const DriveTable& drives) {
    QString native = nativeFolder(request, drives);
    if (native.startsWith(QLatin1Char('-'))) native.prepend(QStringLiteral("./"));
    return native;
}

// The user's terminal: the distribution's choice, then $TERMINAL (which may carry arguments),
// then the first common terminal on PATH. Empty when there is none.
QStringList findTerminal() {
    const QString preferred = QStandardPaths::findExecutable(QStringLiteral("x-terminal-emulator"));
    if (!preferred.isEmpty()) return {preferred};
    QStringList fromEnv = splitCommand(qEnvironmentVariable("TERMINAL"));
    if (!fromEnv.isEmpty()) {
        const QString found =
            fromEnv.first().contains(QLatin1Char('/'))
                ? (QFileInfo(fromEnv.first()).isExecutable() ? fromEnv.first() : QString())
                : QStandardPaths::findExecutable(fromEnv.first());
        if (!found.isEmpty()) {
            fromEnv.first() = found;
            return fromEnv;
        }
    }
    static const char* const kCommon[] = {
        "gnome-terminal", "konsole",   "xfce4-terminal", "mate-terminal", "lxterminal",
        "kitty",          "alacritty", "foot",           "urxvt",         "xterm"};
    for (const char* name : kCommon) {
        const QString found = QStandardPaths::findExecutable(QString::fromLatin1(name));
        if (!found.isEmpty()) return {found};
    }
    return {};
}

// Everything the child needs is built before fork(): after it, a threaded process may only make
// async-signal-safe calls.
struct ExecImage {
    QByteArray program;  // the resolved file to execute
    std::vector<QByteArray> args;
    std::vector<QByteArray> workDirSteps;  // chdir() one after the other
};

// chdir() refuses a path longer than PATH_MAX, so a deep folder is entered in steps cut at
// separators; the first step is absolute when the folder is.
std::vector<QByteArray> workDirSteps(const QByteArray& folder) {
    constexpr qsizetype kStep = 2048;  // well below PATH_MAX, above the longest name (255)
    std::vector<QByteArray> steps;
    QByteArray current = folder.startsWith('/') ? QByteArray("/") : QByteArray();
    for (const QByteArray& name : folder.split('/')) {
        if (name.isEmpty()) continue;
        if (current.size() + name.size() + 1 > kStep && !current.isEmpty() && current != "/") {
            steps.push_back(current);
            current.clear();
        }
        if (!current.isEmpty() && !current.endsWith('/')) current += '/';
        current += name;
    }
    if (!current.isEmpty()) steps.push_back(current);
    return steps;
}

// What the child writes to the report pipe when it cannot become the program. The pipe is
// close-on-exec, so a successful exec closes it and the parent reads nothing.
struct ChildFailure {
    LaunchResult::Status status;
    int error;
};

void reportFailure(int reportFd, LaunchResult::Status status) {
    const ChildFailure failure{status, errno};
    ssize_t written;
    do {
        written = write(reportFd, &failure, sizeof failure);
    } while (written < 0 && errno == EINTR);
}

// Closes every descriptor from `from` on except `keep`.
void closeDescriptorsFrom(int from, int keep) {
#ifdef SYS_close_range
    if ((keep <= from || syscall(SYS_close_range, unsigned(from), unsigned(keep - 1), 0U) == 0) &&
        syscall(SYS_close_range, unsigned(std::max(from, keep + 1)), ~0U, 0U) == 0)
        return;
#endif
    for (int fd = from; fd < 4096; ++fd)
        if (fd != keep) close(fd);
}

[[noreturn]] void execInChild(const ExecImage& image, char* const* argv, int reportFd) {
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    signal(SIGPIPE, SIG_DFL);
    // Descriptors the program held (the single-instance lock among them) must not live on in the
    // launched program.
    closeDescriptorsFrom(3, reportFd);
    for (const QByteArray& step : image.workDirSteps) {
        if (chdir(step.constData()) != 0) {
            reportFailure(reportFd, LaunchResult::Status::FolderNotEntered);
            _exit(127);
        }
    }
    execve(image.program.constData(), argv, environ);
    reportFailure(reportFd, LaunchResult::Status::ProgramNotStarted);
    _exit(127);
}

}  // namespace

SystemLauncher::SystemLauncher(const DriveTable& drives) : m_drives(drives) {}

SystemLauncher::Plan SystemLauncher::plan(const LaunchRequest& request) const {
    Plan plan;
    switch (request.kind) {
        case LaunchRequest::Kind::Explorer:
            plan.argv = {QStringLiteral("xdg-open"), folderArgument(request, m_drives)};
            break;
        case LaunchRequest::Kind::Shell: {
            plan.argv = findTerminal();
            plan.workDir = nativeFolder(request, m_drives);
            break;
        }
        case LaunchRequest::Kind::FileManager: {
            QStringList words = splitCommand(request.fileManager);
            // The Windows default "explorer.exe /n,/e," has no meaning here: explorer.exe stands
            // for the desktop's folder opener, and its Windows switches are dropped.
            if (words.isEmpty() ||
                QFileInfo(words.first())
                        .fileName()
                        .compare(QLatin1String("explorer.exe"), Qt::CaseInsensitive) == 0 ||
                words.first().endsWith(QLatin1String("\\explorer.exe"), Qt::CaseInsensitive)) {
                words = {QStringLiteral("xdg-open")};
            } else {
                words.first() = NativePath(words.first(), m_drives).value_or(words.first());
            }
            plan.argv = words;
            plan.argv.append(folderArgument(request, m_drives));
            break;
        }
    }
    return plan;
}

LaunchResult SystemLauncher::launch(const LaunchRequest& request) {
    const Plan p = plan(request);
    LaunchResult result;
    result.program = p.argv.isEmpty() ? QStringLiteral("x-terminal-emulator") : p.argv.first();
    const auto failed = [&result](LaunchResult::Status status, int error) {
        result.status = status;
        result.error = error;
        return result;
    };
    if (p.argv.isEmpty()) return failed(LaunchResult::Status::ProgramNotStarted, ENOENT);

    ExecImage image;
    QString program = p.argv.first();
    if (!program.contains(QLatin1Char('/'))) program = QStandardPaths::findExecutable(program);
    if (program.isEmpty()) return failed(LaunchResult::Status::ProgramNotStarted, ENOENT);
    image.program = toNativeBytes(program);
    for (const QString& arg : p.argv) image.args.push_back(toNativeBytes(arg));
    if (!p.workDir.isEmpty()) image.workDirSteps = workDirSteps(toNativeBytes(p.workDir));

    std::vector<char*> argv;
    for (QByteArray& arg : image.args) argv.push_back(arg.data());
    argv.push_back(nullptr);

    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0)
        return failed(LaunchResult::Status::ProgramNotStarted, errno);

    // Double fork: the intermediate child ends at once and is reaped here, the grandchild is
    // adopted by init (or the session's subreaper), so no zombie is left and nothing waits for
    // the launched program. The parent waits only until the grandchild has exec'd (the report
    // pipe closes) or reported why it could not.
    const pid_t child = fork();
    if (child < 0) {
        const int error = errno;
        close(report[0]);
        close(report[1]);
        return failed(LaunchResult::Status::ProgramNotStarted, error);
    }
    if (child == 0) {
        close(report[0]);
        setsid();
        const pid_t grandchild = fork();
        if (grandchild == 0) execInChild(image, argv.data(), report[1]);
        if (grandchild < 0) reportFailure(report[1], LaunchResult::Status::ProgramNotStarted);
        _exit(0);
    }
    close(report[1]);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    ChildFailure failure{};
    ssize_t got;
    do {
        got = read(report[0], &failure, sizeof failure);
    } while (got < 0 && errno == EINTR);
    close(report[0]);
    if (got == ssize_t(sizeof failure)) return failed(failure.status, failure.error);
    return result;
}

QStringList splitCommand(const QString& command) {
    QStringList words;
    QString word;
    bool inWord = false;
    bool quoted = false;
    for (const QChar c : command) {
        if (c == QLatin1Char('"')) {
            quoted = !quoted;
            inWord = true;  // "" is an empty word of its own
        } else if (isBlank(c) && !quoted) {
            if (inWord) words.append(word);
            word.clear();
            inWord = false;
        } else {
            word.append(c);
            inWord = true;
        }
    }
    if (inWord) words.append(word);
    return words;
}

}  // namespace kavro
