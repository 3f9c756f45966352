#pragma once

#include <QObject>
#include <QRect>
#include <QString>
#include <cstdint>

class QGroupBox;
class QLabel;
class QPushButton;

namespace kavro {

class TformKavro;
struct SearchQuery;

// Builds and searches the index: the Rebuild button, the build's worker thread and the status
// box that lies over the left column while a build runs.
class IndexRunner final : public QObject {
    Q_OBJECT
  public:
    explicit IndexRunner(TformKavro& form);

    // How a search of the index ended.
    enum class SearchEnd {
        Shown,  // a folder opened at once, or the folders listed
        NothingFound,
        TooMany,         // the scan stopped at its hit limit
        Terminated,      // the index could not be opened and the user did not want it built
        RefusedRebuild,  // a damaged index the user did not want rebuilt
    };
    // Answers the query from the index, offering to build a missing or damaged one; opens a
    // folder to be opened at once, lists the others. An index that is there but cannot be read
    // throws its IndexError, which names the file.
    SearchEnd SearchIndex(const SearchQuery& query);
    // Shows the status box; reports missing drives and, in a warning box, what the build had to
    // leave out; throws on I/O errors.
    void RebuildIndex();
    bool building() const { return m_building; }
    uint64_t lastBuildUnreadable() const { return m_lastUnreadable; }
    // Where the status box stands on the screen.
    QRect statusBoxArea() const;

  private:
    void butRebuildClick();
    // The build itself: RebuildIndex without the warning box.
    void build();

    TformKavro& m_form;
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
