#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QTimer>

namespace kavro {

// Tells the user that something the desktop's search asked for could not be opened, without a
// box and without waiting: a desktop notification when the session bus has a notification
// server (the call's reply is not awaited), else a line on standard error. Reports within a
// few seconds of the last one shown are merged into one that follows, and each notification
// replaces the previous one, so a burst of failures shows once.
class LaunchNotice final : public QObject {
  public:
    static constexpr int kQuietMs = 5000;

    explicit LaunchNotice(QObject* parent = nullptr);
    void setConnection(const QDBusConnection& connection) { m_connection = connection; }
    void report(const QString& text);

  private:
    void show(const QString& text);
    void showMerged();

    QDBusConnection m_connection;
    QTimer m_quiet;
    QString m_latest;  // the last report merged since a notice was shown
    int m_merged = 0;
    uint m_shownId = 0;  // the notification the next one replaces
    bool m_inFlight = false;
};

}  // namespace kavro
