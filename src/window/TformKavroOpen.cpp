// Opening folders, the result list's selection and the list's own commands.
#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <cerrno>

#include "index/IndexError.h"
#include "platform/DriveTable.h"
#include "platform/Launcher.h"
#include "settings/SettingsStore.h"
#include "window/MessageBoxes.h"
#include "window/TformKavro.h"

namespace kavro {

namespace {

using Kind = MessageBoxes::Kind;
using Buttons = MessageBoxes::Buttons;
using Answer = MessageBoxes::Answer;

const QString kSelectFirst = QStringLiteral("Please select a folder first");

// Serves both the messages and the command lines: C:\My Docs becomes "C:\My Docs", quotes
// included.
QString quoted(const QString& path) { return QLatin1Char('"') + path + QLatin1Char('"'); }

// On this platform the program to launch may be missing, so a launch that could not start
// anything is reported instead of passing as done.
void reportLaunchFailure(MessageBoxes& boxes, const LaunchResult& result, const QString& path) {
    if (result.started()) return;
    const QString reason = QString::fromStdString(ioErrorText(result.error));
    // FolderNotEntered blames the folder and names no program; any other failed status names both
    // the program and the folder.
    const QString text = result.status == LaunchResult::Status::FolderNotEntered
                             ? QStringLiteral("Cannot open a terminal in the folder %1: %2")
                                   .arg(quoted(path), reason)
                             : QStringLiteral("Cannot start %1 for the folder %2: %3")
                                   .arg(quoted(result.program), quoted(path), reason);
    boxes.show(MessageBoxes::Kind::Error, MessageBoxes::Buttons::Ok, text);
}

}  // namespace

QString TformKavro::explorerCommandLine(const QString& path) {
    return QStringLiteral("explorer.exe ") + quoted(path);
}

QString TformKavro::fileManagerCommandLine(const QString& fileManager, const QString& path) {
    return fileManager + QLatin1Char(' ') + path;
}

QString TformKavro::shellCommandLine(const QString& path) {
    return QStringLiteral("command.com /K CD ") + quoted(path);
}

// Works in a fixed order: history, launch, window. A launch that fails therefore still leaves Path
// in the history, and the closing rule still applies after its error box.
void TformKavro::OpenFolder(QString Path, bool InvertClose, bool MoreToFollow) {
    // A folder held in PHistoryEntries is launched without changing the history or its stored
    // copy.
    if (!PHistoryEntries.contains(Path)) {
        // Move to front: the first equal entry among 1 to 9 is dropped, else entry 10.
        qsizetype k = 9;
        // k ends as the slot that gives way. With Path at index 3, entries 0 to 2 move to 1 to 3,
        // Path goes to 0, and 4 to 9 stay put. Index 9 needs no test, because a match there gives
        // way under the default k = 9 anyway.
        for (qsizetype i = 0; i < 9; ++i) {
            if (HistoryEntries[i] == Path) {
                k = i;
                break;
            }
        }
        // Runs downward so that an entry is copied before its slot is overwritten.
        for (qsizetype i = k; i > 0; --i) HistoryEntries[i] = HistoryEntries[i - 1];
        HistoryEntries[0] = Path;
        {
            // The shift may have moved any entry, so all ten are written. Stored names count from
            // 1, the array from 0. The block ends the store's life before UpdateHistory runs.
            SettingsStore store(iniPath());
            for (int n = 1; n <= 10; ++n)
                store.WriteString(kSectionHistory, entryName(n), HistoryEntries[n - 1]);
        }
        UpdateHistory();
    }

    LaunchRequest request;
    request.path = Path;
    // A set UseExplorer selects the configured FileManager; explorer.exe is used when it is clear.
    if (appSettings.UseExplorer) {
        request.kind = LaunchRequest::Kind::FileManager;
        request.fileManager = appSettings.FileManager;
        request.commandLine = fileManagerCommandLine(appSettings.FileManager, Path);
    } else {
        request.kind = LaunchRequest::Kind::Explorer;
        request.commandLine = explorerCommandLine(Path);
    }
    if (m_services.launcher)
        reportLaunchFailure(boxes(), m_services.launcher->launch(request), Path);

    // Within a batch the window is left alone until the last folder, so closing cannot come before
    // the remaining launches.
    if (MoreToFollow) return;
    // The flags combine as an exclusive or: CloseFormAfter true with InvertClose false tries to
    // close, while both true keeps the window and activates it.
    if (appSettings.CloseFormAfter != InvertClose)
        TryClosingApp();
    else
        AppActivate();
}

void TformKavro::OpenDOSboxClick() {
    // Takes the current item, not the selection, so one folder is handled however many are marked.
    // History and closing are not involved.
    QListWidgetItem* current = lbFolders->currentItem();
    if (!current) {
        boxes().show(Kind::Error, Buttons::Ok, QStringLiteral("Please select a folder first !!!"));
        return;
    }
    const QString path = current->text();
    // The shell starts in the folder's drive; a drive that cannot be made current stops the
    // command with the input/output error report, and no shell is started.
    if (path.size() >= 2 && path[1] == QLatin1Char(':') && !driveTable().driveExists(path[0]))
        throw IndexError::fromErrno(ENOENT);
    LaunchRequest request;
    request.kind = LaunchRequest::Kind::Shell;
    request.path = path;
    request.commandLine = shellCommandLine(path);
    // A folder deleted since it was listed: the message names it (no terminal opens elsewhere).
    if (m_services.launcher)
        reportLaunchFailure(boxes(), m_services.launcher->launch(request), path);
}

void TformKavro::CopytoclipboardClick() {
    if (QListWidgetItem* current = lbFolders->currentItem())
        QGuiApplication::clipboard()->setText(current->text());
}

void TformKavro::butSelectClick() {
    // The hidden list is tested first, so that a user without results is told to search instead of
    // to select.
    if (lbFolders->isHidden()) {
        boxes().show(Kind::Information, Buttons::Ok, QStringLiteral("Please do a search first"));
        AppActivate();
        return;
    }
    if (lbFolders->selectedItems().isEmpty()) {
        boxes().show(Kind::Information, Buttons::Ok, kSelectFirst);
        AppActivate();
        return;
    }
    openSelection(false);
}

void TformKavro::lbFoldersDblClick() { butSelectClick(); }

void TformKavro::FormKeyDown(QKeyEvent*) {
    if (lbFolders->selectedItems().isEmpty()) {
        boxes().show(Kind::Information, Buttons::Ok, kSelectFirst);
        return;
    }
    // Passing true reverses the CloseFormAfter setting for this opening, whereas butSelectClick
    // follows the setting.
    openSelection(true);
}

void TformKavro::openSelection(bool invertClose) {
    // The paths are taken first: opening may close the window or change the list.
    QStringList paths;
    // Walking the rows collects the paths from top to bottom, whatever order they were selected
    // in.
    for (int row = 0; row < lbFolders->count(); ++row)
        if (lbFolders->item(row)->isSelected()) paths << lbFolders->item(row)->text();
    // For three paths MoreToFollow is true, true, false. With no paths nothing is launched and the
    // window is neither closed nor activated.
    for (qsizetype i = 0; i < paths.size(); ++i)
        OpenFolder(paths[i], invertClose, i + 1 < paths.size());
}

void TformKavro::DeleteMarked() {
    const Answer answer =
        boxes().show(Kind::Confirm, Buttons::YesNo, QStringLiteral("Delete marked folders"));
    if (answer == Answer::Yes) {
        // Removes list entries only, not folders on disk. The row advances only past a kept item,
        // because takeItem moves the next one up: with rows 1 and 2 marked, both are taken at row
        // 1. takeItem also hands over ownership, hence the delete.
        for (int row = 0; row < lbFolders->count();) {
            if (lbFolders->item(row)->isSelected())
                delete lbFolders->takeItem(row);
            else
                ++row;
        }
    }
    // The count, selection and focus are refreshed after either answer. An empty list sends the
    // focus to the search field, since there is no row 0 to select.
    Label2->setText(QStringLiteral("%1 folder(s) listed").arg(lbFolders->count()));
    if (lbFolders->count() == 0) {
        txtSearchString->setFocus(Qt::OtherFocusReason);
    } else {
        lbFolders->item(0)->setSelected(true);
        lbFolders->setFocus(Qt::OtherFocusReason);
    }
}

}  // namespace kavro
