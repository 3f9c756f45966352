/*
 * Shows a report at once when things are quiet, and otherwise keeps only its text and a count for
 * showMerged(), which the timer calls. Both ways end in show(), which restarts the quiet time and
 * picks the bus or standard error. The bus reply arrives later through the event loop and brings
 * the id that the next notification replaces.
 */
#include "desktopsearch/LaunchNotice.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QStringList>
#include <QVariantMap>
#include <cstdio>

namespace kavro {

namespace {

constexpr char kNotifications[] = "org.freedesktop.Notifications";
constexpr char kNotificationsPath[] = "/org/freedesktop/Notifications";

void printLine(const QString& text) {
    std::fprintf(stderr, "Kavro: %s\n", text.toLocal8Bit().constData());
}

}  // namespace

// No connection has this name, so until setConnection() is called the reports go to standard
// error.
LaunchNotice::LaunchNotice(QObject* parent)
    : QObject(parent), m_connection(QStringLiteral("kavro-unconnected")) {
    m_quiet.setSingleShot(true);
    m_quiet.setInterval(kQuietMs);
    connect(&m_quiet, &QTimer::timeout, this, &LaunchNotice::showMerged);
}

void LaunchNotice::report(const QString& text) {
    if (m_quiet.isActive() || m_inFlight) {
        m_latest = text;
        ++m_merged;
        return;
    }
    show(text);
}

void LaunchNotice::showMerged() {
    if (m_merged == 0) return;
    // The id to replace comes with the reply, so the merged reports wait another quiet time for
    // it.
    if (m_inFlight) {
        m_quiet.start();
        return;
    }
    // Reports A, B and C at 0, 1 and 2 seconds: A is shown at once, then "C (and 1 more like it)"
    // at 5.
    const QString text =
        m_merged == 1 ? m_latest
                      : QStringLiteral("%1 (and %2 more like it)").arg(m_latest).arg(m_merged - 1);
    m_merged = 0;
    m_latest.clear();
    show(text);
}

void LaunchNotice::show(const QString& text) {
    // Started before the connection is checked, so printed lines are spaced out like
    // notifications.
    m_quiet.start();
    if (!m_connection.isConnected()) {
        printLine(text);
        return;
    }
    QDBusMessage notify = QDBusMessage::createMethodCall(
        QLatin1String(kNotifications), QLatin1String(kNotificationsPath),
        QLatin1String(kNotifications), QStringLiteral("Notify"));
    // An m_shownId of 0 replaces nothing; the closing -1 leaves the display time to the server.
    notify << QStringLiteral("Kavro") << m_shownId << QStringLiteral("io.github.kavro.Kavro")
           << QStringLiteral("Kavro could not open a folder") << text << QStringList()
           << QVariantMap{{QStringLiteral("desktop-entry"),
                           QStringLiteral("io.github.kavro.Kavro")}}
           << -1;
    m_inFlight = true;
    auto* watcher = new QDBusPendingCallWatcher(m_connection.asyncCall(notify), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, text](QDBusPendingCallWatcher* call) {
                const QDBusPendingReply<uint> reply = *call;
                m_inFlight = false;
                // No notification server (or a broken one): the line is what is left.
                if (reply.isError())
                    printLine(text);
                else
                    m_shownId = reply.value();
                call->deleteLater();
            });
}

}  // namespace kavro
