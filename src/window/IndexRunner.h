#pragma once

#include <QObject>
#include <QRect>
#include <QString>
#include <QStringList>
#include <cstdint>

#include "window/SearchEnd.h"

class QGroupBox;
class QLabel;
class QPushButton;
class QWidget;

namespace kavro {

struct AppSettings;
struct BuildHooks;
class DriveTable;
class MessageBoxes;
struct SearchQuery;

// Builds and searches the index: the Rebuild button, the build's worker thread and the status
// box that lies over the left column while a build runs. The index lies in the data folder of
// the settings it is given; a search's hits are told (foundOne, listed).
class IndexRunner final : public QObject {
    Q_OBJECT
  public:
    // How a build runs: its worker threads (0: the builder's default) and the test seams
    // (nullptr in production).
    struct BuildSetup {
        unsigned threads = 0;
        const BuildHooks* hooks = nullptr;
    };
    // The controls are made on window. settings: the window's; a build takes the drives reported
    // missing out of its Drives.
    IndexRunner(QWidget& window, MessageBoxes& boxes, AppSettings& settings,
                const DriveTable& drives, BuildSetup setup);

    // NativePath(DataPath + "Kavro.dat"); empty when the data folder has no place here.
    QString indexFilePath() const;
    // Answers the query from the index, offering to build a missing or damaged one; tells a
    // folder to be opened at once (foundOne) or the folders to be listed (listed). An index that
    // is there but cannot be read throws its IndexError, which names the file.
    SearchEnd SearchIndex(const SearchQuery& query);
    // Shows the status box; reports missing drives and, in a warning box, what the build had to
    // leave out; throws on I/O errors.
    void RebuildIndex();
    bool building() const { return m_building; }
    uint64_t lastBuildUnreadable() const { return m_lastUnreadable; }
    // Where the status box stands on the screen.
    QRect statusBoxArea() const;

  signals:
    void foundOne(const QString& path, const QString& nativePath);
    void listed(const QStringList& paths, const QStringList& nativePaths);
    void activateRequested();

  private:
    void butRebuildClick();
    // The build itself: RebuildIndex without the warning box.
    void build();

    MessageBoxes& m_boxes;
    AppSettings& m_settings;
    const DriveTable& m_drives;
    BuildSetup m_setup;
    QPushButton* butRebuild = nullptr;  // rebuilds the index and says so
    QGroupBox* GroupBox1 = nullptr;     // the status box
    QLabel* Label3 = nullptr;           // "Now building structure for drive: "
    QLabel* Label4 = nullptr;           // the drive being walked
    QLabel* Label5 = nullptr;           // the folder being walked
    uint64_t m_lastUnreadable = 0;
    QString m_lastWarning;  // of the last build: BuildResult::warning
    bool m_building = false;
};

}  // namespace kavro
