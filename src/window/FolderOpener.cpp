#include "window/FolderOpener.h"

#include <cerrno>

#include "components/MessageBoxes.h"
#include "index/IndexError.h"
#include "platform/DriveTable.h"
#include "platform/Launcher.h"
#include "settings/AppSettings.h"
#include "settings/SettingsStore.h"
#include "window/ControlKit.h"

namespace kavro {

namespace {

constexpr int kHistorySlots = 10;

QString quoted(const QString& path) { return QLatin1Char('"') + path + QLatin1Char('"'); }

// On this platform the program to launch may be missing, so a launch that could not start
// anything is reported instead of passing as done.
void reportLaunchFailure(MessageBoxes& boxes, const LaunchResult& result, const QString& path,
                         const FolderOpener::LaunchFailureReport& report) {
    if (result.started()) return;
    const QString reason = QString::fromStdString(ioErrorText(result.error));
    const QString text = result.status == LaunchResult::Status::FolderNotEntered
                             ? QStringLiteral("Cannot open a terminal in the folder %1: %2")
                                   .arg(quoted(path), reason)
                             : QStringLiteral("Cannot start %1 for the folder %2: %3")
                                   .arg(quoted(result.program), quoted(path), reason);
    if (report)
        report(text);
    else
        boxes.show(MessageBoxes::Kind::Error, MessageBoxes::Buttons::Ok, text);
}

}  // namespace

FolderOpener::FolderOpener(MessageBoxes& boxes, Launcher* launcher, const DriveTable& drives,
                           const AppSettings& settings, QString iniPath)
    : m_boxes(boxes),
      m_launcher(launcher),
      m_drives(drives),
      m_settings(settings),
      m_iniPath(std::move(iniPath)),
      HistoryEntries(kHistorySlots) {}

QString FolderOpener::explorerCommandLine(const QString& path) {
    return QStringLiteral("explorer.exe ") + quoted(path);
}

QString FolderOpener::fileManagerCommandLine(const QString& fileManager, const QString& path) {
    return fileManager + QLatin1Char(' ') + path;
}

QString FolderOpener::shellCommandLine(const QString& path) {
    return QStringLiteral("command.com /K CD ") + quoted(path);
}

void FolderOpener::OpenFolder(QString Path, bool InvertClose, bool MoreToFollow,
                              const QString& nativePath, const LaunchFailureReport& report) {
    if (!m_permanent.contains(Path)) {
        // Move to front: the first equal entry among 1 to 9 is dropped, else entry 10.
        qsizetype k = 9;
        for (qsizetype i = 0; i < 9; ++i) {
            if (HistoryEntries[i] == Path) {
                k = i;
                break;
            }
        }
        for (qsizetype i = k; i > 0; --i) HistoryEntries[i] = HistoryEntries[i - 1];
        HistoryEntries[0] = Path;
        {
            SettingsStore store(m_iniPath);
            store.WriteStrings(kSectionHistory, entryList(HistoryEntries));
        }
        emit historyChanged(HistoryEntries);
    }

    const AppSettings& settings = m_settings;
    LaunchRequest request;
    request.path = Path;
    request.nativePath = nativePath;
    if (settings.UseExplorer) {
        request.kind = LaunchRequest::Kind::FileManager;
        request.fileManager = settings.FileManager;
        request.commandLine = fileManagerCommandLine(settings.FileManager, Path);
    } else {
        request.kind = LaunchRequest::Kind::Explorer;
        request.commandLine = explorerCommandLine(Path);
    }
    if (m_launcher) reportLaunchFailure(m_boxes, m_launcher->launch(request), Path, report);

    if (MoreToFollow) return;
    if (settings.CloseFormAfter != InvertClose)
        emit closeRequested();
    else
        emit activateRequested();
}

// The folder is the list's entry at the moment of the choice, not the menu item's caption: an
// item can outlive its entry when a store error leaves the menus unrefreshed. An emptied entry
// opens nothing; opening it would launch the file manager on no folder and record the empty
// text in the history.
void FolderOpener::openHistoryEntry(int n) {
    const QString folder = slotText(HistoryEntries, n);
    if (folder.isEmpty()) return;
    OpenFolder(folder, false, false);
}

void FolderOpener::openShell(const QString& path, const QString& nativePath,
                             const LaunchFailureReport& report) {
    // The shell starts in the folder's drive; a drive that cannot be made current stops the
    // command with the input/output error report, and no shell is started. A folder known on
    // this system needs no drive of the table.
    if (nativePath.isEmpty() && path.size() >= 2 && path[1] == QLatin1Char(':') &&
        !m_drives.driveExists(path[0]))
        throw IndexError::fromErrno(ENOENT);
    LaunchRequest request;
    request.kind = LaunchRequest::Kind::Shell;
    request.path = path;
    request.nativePath = nativePath;
    request.commandLine = shellCommandLine(path);
    // A folder deleted since it was listed: the message names it (no terminal opens elsewhere).
    if (m_launcher) reportLaunchFailure(m_boxes, m_launcher->launch(request), path, report);
}

void FolderOpener::loadHistory(SettingsStore& store) {
    // Slot by slot, so that a store error part-way leaves the list at its full length.
    for (int n = 1; n <= kHistorySlots; ++n)
        HistoryEntries[n - 1] = readAndRepair(store, kSectionHistory, entryName(n));
}

void FolderOpener::clearHistory() {
    {
        SettingsStore store(m_iniPath);
        // Stored first: a failing write leaves the whole list as it was.
        store.WriteStrings(kSectionHistory, entryList(QStringList(kHistorySlots, QString())));
    }
    for (QString& entry : HistoryEntries) entry.clear();
    emit historyChanged(HistoryEntries);
}

}  // namespace kavro
