#pragma once

#include <QObject>
#include <QString>

class QSocketNotifier;

namespace kavro {

// Keeps the program to one running copy per settings file: an exclusive flock() on the folder of
// the settings file it protects (and on the file "OneInstance Map" in it), held for the life of
// the process and released by the kernel however the process ends; removing or replacing files
// in the folder does not release it. Beside the marker, the copy that holds the lock keeps the
// FIFO "OneInstance Map.fifo" open, through which a later start asks it to bring its window to
// the front.
//
// The folder must belong to this user and be writable by nobody else; the marker and the FIFO are
// created 0600 and never followed through a symbolic link. Everything here works without the Qt
// application object except listenForActivation(), so the guard can be taken before a display
// is opened.
class TOneInstance final : public QObject {
    Q_OBJECT
  public:
    // folder: the folder of the settings file; it is created (0700) when missing.
    explicit TOneInstance(const QString& folder, QObject* owner = nullptr);
    ~TOneInstance() override;

    // Takes the marker. Returns false when another copy holds it: the caller then ends the
    // process with exit code 0 before showing or reading anything. A folder that cannot be used
    // (missing and not creatable, not this user's, writable by others) counts as "no other copy"
    // (returns true): the program runs, unguarded.
    bool CheckSingleInstance();

    // After CheckSingleInstance() returned false: asks the copy holding the marker to bring its
    // window to the front. Does not wait for it; false when no running copy took the request.
    bool requestActivation() const;

    // After CheckSingleInstance() returned true, once the application object exists: from now
    // on (and for requests already waiting), each later start emits activationRequested().
    void listenForActivation();

  signals:
    void activationRequested();

  private:
    void openRequestChannel();
    void readRequests();

    QString m_folder;
    int m_dirFd = -1;
    int m_fd = -1;  // the marker file; -1 when something else stands under its name
    bool m_locked = false;
    int m_fifoFd = -1;
    QSocketNotifier* m_notifier = nullptr;
};

}  // namespace kavro
