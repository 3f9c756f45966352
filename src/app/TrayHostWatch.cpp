#include "TrayHostWatch.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>

namespace kavro {

namespace {
const char kWatcherName[] = "org.kde.StatusNotifierWatcher";
}

TrayHostWatch::TrayHostWatch(const QDBusConnection& bus, QObject* owner) : QObject(owner) {
    if (!bus.isConnected()) return;
    auto* names = new QDBusServiceWatcher(QLatin1String(kWatcherName), bus,
                                          QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(names, &QDBusServiceWatcher::serviceOwnerChanged, this,
            [this](const QString&, const QString&, const QString& newOwner) {
                m_present = !newOwner.isEmpty();
            });
    // The state at start, asked without waiting for the answer.
    QDBusConnection connection(bus);
    auto* pending = new QDBusPendingCallWatcher(
        connection.interface()->asyncCall(QStringLiteral("NameHasOwner"),
                                          QLatin1String(kWatcherName)),
        this);
    connect(pending, &QDBusPendingCallWatcher::finished, this,
            [this](QDBusPendingCallWatcher* call) {
                const QDBusPendingReply<bool> reply = *call;
                if (reply.isValid()) m_present = m_present || reply.value();
                call->deleteLater();
            });
}

}  // namespace kavro
