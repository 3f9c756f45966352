#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>

namespace kavro {

struct AppSettings;
class DriveTable;
class Launcher;
class MessageBoxes;
class SettingsStore;

// Opens folders in the file manager or a terminal and keeps the history of opened folders.
class FolderOpener final : public QObject {
    Q_OBJECT
  public:
    // launcher may be null (nothing is started). settings: the window's, read at each opening.
    FolderOpener(MessageBoxes& boxes, Launcher* launcher, const DriveTable& drives,
                 const AppSettings& settings, QString iniPath);

    // Where a launch that started nothing is told: a message box of the window unless a report
    // is given (the desktop's search has no window to put a box on).
    using LaunchFailureReport = std::function<void(const QString& text)>;

    // Records the folder in the history (unless it is a P slot's), launches it, and then asks
    // for the window to be closed or activated unless more folders follow. nativePath: the folder
    // on this system when it is known exactly (a folder of the index); empty, Path is placed
    // through the drive table.
    void OpenFolder(QString Path, bool InvertClose, bool MoreToFollow,
                    const QString& nativePath = QString(), const LaunchFailureReport& report = {});
    // Opens a terminal at a listed folder (the result list's "Open DOSbox at location").
    void openShell(const QString& path, const QString& nativePath = QString(),
                   const LaunchFailureReport& report = {});

    // Opens history entry n as it is at the moment of the choice; an emptied entry opens nothing.
    void openHistoryEntry(int n);

    const QStringList& history() const { return HistoryEntries; }
    void loadHistory(SettingsStore& store);
    // Empties the history, entry by entry, each stored before it is emptied.
    void clearHistory();
    // The P slots' folders, which opening keeps out of the history.
    void setPermanent(const QStringList& permanent) { m_permanent = permanent; }
    // Says the history as it stands (historyChanged).
    void tellHistory() { emit historyChanged(HistoryEntries); }

    // The command-line texts of the launches.
    static QString explorerCommandLine(const QString& path);
    static QString fileManagerCommandLine(const QString& fileManager, const QString& path);
    static QString shellCommandLine(const QString& path);

  signals:
    void historyChanged(const QStringList& entries);
    void closeRequested();
    void activateRequested();

  private:
    MessageBoxes& m_boxes;
    Launcher* m_launcher;
    const DriveTable& m_drives;
    const AppSettings& m_settings;
    QString m_iniPath;
    QStringList HistoryEntries;  // 10 slots, entry 1 the most recent; "" marks an empty slot
    QStringList m_permanent;
};

}  // namespace kavro
