#pragma once

#include <QObject>

class QDBusConnection;

namespace kavro {

// Follows the StatusNotifierWatcher on the session bus: the tray of a panel or bar that starts
// after the program (at login the program often starts first), and goes when that panel ends.
// Qt looks for it once, when its first tray icon is made.
class TrayHostWatch final : public QObject {
    Q_OBJECT
  public:
    explicit TrayHostWatch(const QDBusConnection& bus, QObject* owner = nullptr);

    // Whether a StatusNotifierWatcher is on the bus now (as far as the bus has told).
    bool hostPresent() const { return m_present; }

  private:
    bool m_present = false;
};

}  // namespace kavro
