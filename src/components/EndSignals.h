#pragma once

#include <QObject>

#include "posix/UniqueFd.h"

class QSocketNotifier;

namespace kavro {

// Turns SIGTERM, SIGHUP and SIGINT (a logout, kill, a service manager, Ctrl+C) into the Qt signal
// endRequested() on the event loop, so that the program ends the way its own Exit does instead
// of being cut off. The handler only writes a byte to a pipe that a QSocketNotifier reads. Each
// signal is caught once: a second one of the same kind ends the process as it would have
// without this object (a program that does not end when asked can still be stopped).
// One instance per process; it needs the application object.
class EndSignals final : public QObject {
    Q_OBJECT
  public:
    explicit EndSignals(QObject* owner = nullptr);
    ~EndSignals() override;

  signals:
    void endRequested(int signalNumber);

  private:
    void readSignals();

    UniqueFd m_readFd;
    QSocketNotifier* m_notifier = nullptr;
};

}  // namespace kavro
