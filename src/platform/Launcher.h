#pragma once

#include <QString>
#include <QStringList>

namespace kavro {

class DriveTable;

struct LaunchRequest {
    enum class Kind { Explorer, FileManager, Shell };
    Kind kind = Kind::Explorer;
    QString commandLine;  // the exact command-line text the program builds
    QString fileManager;  // Kind::FileManager: the configured command prefix
    QString path;         // the folder as the program holds it (drive form or native)
    // The folder on this system when it is known exactly (a folder of the index, placed through
    // the index's own drive table); empty: path is placed through the drive table.
    QString nativePath = QString();
};

// What became of a launch. Nothing waits for the launched program, so a failure is known only
// when the program could not be started at all: it is not installed or cannot be executed, or
// the folder a terminal is to start in cannot be entered. A program that starts and then fails
// (xdg-open without a handler for folders, say) counts as started.
struct LaunchResult {
    enum class Status { Started, ProgramNotStarted, FolderNotEntered };
    Status status = Status::Started;
    QString program;  // the program that was to run, as it was looked for
    int error = 0;    // errno of the failure
    bool started() const { return status == Status::Started; }
};

// Starts programs without waiting and without a shell; the folder always reaches the program as
// exactly one argument.
class Launcher {
  public:
    virtual ~Launcher() = default;
    virtual LaunchResult launch(const LaunchRequest& request) = 0;
};

// xdg-open for Explorer, the user's terminal for the shell (none found: "x-terminal-emulator"
// is reported as not started), the configured file manager split
// into program and arguments with the native folder appended.
class SystemLauncher final : public Launcher {
  public:
    explicit SystemLauncher(const DriveTable& drives);
    LaunchResult launch(const LaunchRequest& request) override;

    // The argument vector and working directory a request becomes (tests check these).
    struct Plan {
        QStringList argv;  // argv[0] is the program
        QString workDir;   // native, empty for the current one
    };
    Plan plan(const LaunchRequest& request) const;

  private:
    const DriveTable& m_drives;
};

// Splits a configured command into words; double quotes group words and are removed.
QStringList splitCommand(const QString& command);

}  // namespace kavro
