#pragma once

#include <QObject>
#include <QString>
#include <QTimer>
#include <memory>
#include <optional>
#include <thread>

#include "platform/DriveTable.h"
#include "posix/UniqueFd.h"

namespace kavro {

class WatchLock;
class Watcher;

// Keeps the window's index current while the program runs, as kavro-cli watch does, on a thread
// of its own at the lowest priority, once there is an index and when no other watcher keeps it;
// until then it asks again now and then (and takes over once that watcher has ended). The settings
// it works from are those of the program's start (a changed Save in the Properties dialog ends the
// program); the recent and pinned folders are read again at every sweep.
class LiveIndex final : public QObject {
    Q_OBJECT
  public:
    struct Source {
        QString drives;     // the Drives setting
        QString indexPath;  // native path of Kavro.dat
        DriveTable table;
    };
    explicit LiveIndex(Source source, QObject* parent = nullptr);
    ~LiveIndex() override;

    // Starts watching unless the index is missing or another watcher holds it (then it tries
    // again later).
    void start();
    bool watching() const { return m_thread.joinable(); }

  signals:
    // From the watcher's thread, queued: a line for the user (a failed update, a watch limit).
    void report(const QString& line);

  private:
    void tryStart();

    Source m_source;
    QTimer m_retry;
    UniqueFd m_stop;
    std::unique_ptr<WatchLock> m_lock;
    std::unique_ptr<Watcher> m_watcher;
    std::thread m_thread;
};

}  // namespace kavro
