#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include "posix/UniqueFd.h"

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
    // window to the front. token is what the desktop handed this start to let a window take the
    // focus (an xdg-activation token or a startup id); one that cannot be a token (too long, or
    // with blanks or control characters) is not passed on. Does not wait for the holder; false
    // when no running copy took the request.
    bool requestActivation(const QByteArray& token = {}) const;

    // After CheckSingleInstance() returned true, once the application object exists: from now
    // on (and for requests already waiting), each later start emits activationRequested().
    void listenForActivation();

    // Whether text may travel as a token: 1 to kMaxTokenLength printable ASCII characters.
    static bool isToken(const QByteArray& text);
    static constexpr int kMaxTokenLength = 512;

  signals:
    // token: the one the latest waiting request carried, empty when it had none.
    void activationRequested(const QByteArray& token);

  private:
    void openRequestChannel();
    void readRequests();

    QString m_folder;
    UniqueFd m_dirFd;
    UniqueFd m_fd;  // the marker file; none when something else stands under its name
    bool m_locked = false;
    UniqueFd m_fifoFd;
    QSocketNotifier* m_notifier = nullptr;
    QByteArray m_partialRequest;     // a request whose end has not been read yet
    bool m_overlongRequest = false;  // the request being read is too long and is dropped
};

}  // namespace kavro
