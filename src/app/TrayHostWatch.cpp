#include "TrayHostWatch.h"

#include <QDBusConnection>
#include <QDBusMessage>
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
    // The state at start, which decides where a window started in the tray goes. Asked of the
    // bus itself, blocking without running the event loop meanwhile.
    QDBusMessage ask = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("NameHasOwner"));
    ask << QLatin1String(kWatcherName);
    const QDBusMessage reply = QDBusConnection(bus).call(ask, QDBus::Block, 2000);
    if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty())
        m_present = reply.arguments().constFirst().toBool();
}

}  // namespace kavro
