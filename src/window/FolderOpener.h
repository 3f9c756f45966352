#pragma once

#include <QString>
#include <QStringList>
#include <functional>

namespace kavro {

class SettingsStore;
class TformKavro;

// Opens folders in the file manager or a terminal and keeps the history of opened folders.
class FolderOpener final {
  public:
    explicit FolderOpener(TformKavro& form);

    // Where a launch that started nothing is told: a message box of the window unless a report
    // is given (the desktop's search has no window to put a box on).
    using LaunchFailureReport = std::function<void(const QString& text)>;

    // Records the folder in the history (unless it is a P slot's), launches it, and then closes
    // or activates the window unless more folders follow. nativePath: the folder on this system
    // when it is known exactly (a folder of the index); empty, Path is placed through the drive
    // table.
    void OpenFolder(QString Path, bool InvertClose, bool MoreToFollow,
                    const QString& nativePath = QString(), const LaunchFailureReport& report = {});
    // Opens a terminal at a listed folder (the result list's "Open DOSbox at location").
    void openShell(const QString& path, const QString& nativePath = QString(),
                   const LaunchFailureReport& report = {});

    const QStringList& history() const { return HistoryEntries; }
    void loadHistory(SettingsStore& store);
    // Empties the history, entry by entry, each stored before it is emptied.
    void clearHistory();

    // The command-line texts of the launches.
    static QString explorerCommandLine(const QString& path);
    static QString fileManagerCommandLine(const QString& fileManager, const QString& path);
    static QString shellCommandLine(const QString& path);

  private:
    TformKavro& m_form;
    QStringList HistoryEntries;  // 10 slots, entry 1 the most recent; "" marks an empty slot
};

}  // namespace kavro
