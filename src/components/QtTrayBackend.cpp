#include "components/QtTrayBackend.h"

#include <xcb/xcb.h>

#include <QCursor>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QGuiApplication>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QTimer>
#include <functional>

namespace kavro {

namespace {

const QString kWatcherService = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString kWatcherPath = QStringLiteral("/StatusNotifierWatcher");

QDBusMessage hostQuery() {
    QDBusMessage query = QDBusMessage::createMethodCall(
        kWatcherService, kWatcherPath, QStringLiteral("org.freedesktop.DBus.Properties"),
        QStringLiteral("Get"));
    query << kWatcherService << QStringLiteral("IsStatusNotifierHostRegistered");
    // Asking must not start a watcher that is not running.
    query.setAutoStartService(false);
    return query;
}

bool hostRegistered(const QDBusMessage& reply) {
    return reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty() &&
           reply.arguments().first().value<QDBusVariant>().variant().toBool();
}

// A window owns the XEmbed system tray selection of the first screen.
bool xembedTrayPresent() {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->connection()) return false;
    xcb_connection_t* c = x11->connection();
    static const QByteArray name = QByteArrayLiteral("_NET_SYSTEM_TRAY_S0");
    static xcb_atom_t atom = XCB_ATOM_NONE;
    if (atom == XCB_ATOM_NONE) {
        xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
            c, xcb_intern_atom(c, 0, static_cast<uint16_t>(name.size()), name.constData()),
            nullptr);
        if (!reply) return false;
        atom = reply->atom;
        free(reply);
    }
    xcb_get_selection_owner_reply_t* owner =
        xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, atom), nullptr);
    if (!owner) return false;
    const bool present = owner->owner != XCB_WINDOW_NONE;
    free(owner);
    return present;
}

}  // namespace

// Receives the watcher's host signals (a slot is needed for a bus signal) and owns the watchers.
class TrayWatch final : public QObject {
    Q_OBJECT
  public:
    explicit TrayWatch(std::function<void()> hostsChanged)
        : m_hostsChanged(std::move(hostsChanged)) {}
  public slots:
    void hostsChanged() { m_hostsChanged(); }

  private:
    std::function<void()> m_hostsChanged;
};

QtTrayBackend::QtTrayBackend() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    auto* watch = new TrayWatch([this, bus]() mutable {
        // Asked without waiting: the answer comes back through the event loop.
        auto* pending = new QDBusPendingCallWatcher(bus.asyncCall(hostQuery()), m_watch.get());
        QObject::connect(pending, &QDBusPendingCallWatcher::finished, m_watch.get(),
                         [this](QDBusPendingCallWatcher* call) {
                             call->deleteLater();
                             setStatusNotifierHost(hostRegistered(call->reply()));
                         });
    });
    m_watch.reset(watch);
    if (bus.isConnected()) {
        auto* names = new QDBusServiceWatcher(kWatcherService, bus,
                                              QDBusServiceWatcher::WatchForOwnerChange, watch);
        QObject::connect(names, &QDBusServiceWatcher::serviceRegistered, watch,
                         &TrayWatch::hostsChanged);
        QObject::connect(names, &QDBusServiceWatcher::serviceUnregistered, watch,
                         [this] { setStatusNotifierHost(false); });
        for (const char* signal :
             {"StatusNotifierHostRegistered", "StatusNotifierHostUnregistered"})
            bus.connect(kWatcherService, kWatcherPath, kWatcherService, QLatin1String(signal),
                        watch, SLOT(hostsChanged()));
        // The state at start is asked once, before the event loop runs.
        m_statusNotifierHost = hostRegistered(bus.call(hostQuery(), QDBus::Block, 2000));
    }
    if (qGuiApp && qGuiApp->nativeInterface<QNativeInterface::QX11Application>()) {
        auto* timer = new QTimer(watch);
        QObject::connect(timer, &QTimer::timeout, watch, [this] { checkAvailability(); });
        timer->start(1000);
    }
    m_available = available();
}

QtTrayBackend::~QtTrayBackend() = default;

void QtTrayBackend::makeIcon() {
    if (m_icon) return;
    // Qt asks the bus the same question now and keeps its answer for the rest of the run.
    m_iconIsItem = m_statusNotifierHost;
    m_icon = std::make_unique<QSystemTrayIcon>();
    m_icon->setContextMenu(m_menu);
    QObject::connect(m_icon.get(), &QSystemTrayIcon::activated, m_icon.get(),
                     [this](QSystemTrayIcon::ActivationReason reason) {
                         Mouse m = Mouse::Other;
                         switch (reason) {
                             case QSystemTrayIcon::Trigger:
                                 m = Mouse::LeftUp;
                                 break;
                             case QSystemTrayIcon::DoubleClick:
                                 m = Mouse::LeftDoubleClick;
                                 break;
                             case QSystemTrayIcon::Context:
                                 m = Mouse::RightUp;
                                 break;
                             default:
                                 break;
                         }
                         raise(m, QCursor::pos());
                     });
}

void QtTrayBackend::setStatusNotifierHost(bool present) {
    m_statusNotifierHost = present;
    checkAvailability();
}

void QtTrayBackend::checkAvailability() {
    const bool now = available();
    if (now == m_available) return;
    m_available = now;
    raiseAvailability(now);
}

bool QtTrayBackend::statusNotifierItem() const {
    return m_icon ? m_iconIsItem : m_statusNotifierHost;
}

bool QtTrayBackend::available() const {
    if (!m_icon) return m_statusNotifierHost || xembedTrayPresent();
    return m_iconIsItem ? m_statusNotifierHost : xembedTrayPresent();
}

bool QtTrayBackend::add(const QIcon& icon, const QString& toolTip) {
    makeIcon();
    m_icon->setIcon(icon);
    m_icon->setToolTip(toolTip);
    m_icon->show();
    return available();
}

bool QtTrayBackend::modify(const QIcon& icon, const QString& toolTip) {
    if (!m_icon) return true;
    m_icon->setIcon(icon);
    m_icon->setToolTip(toolTip);
    return true;
}

bool QtTrayBackend::remove() {
    if (m_icon) m_icon->hide();
    return true;
}

QPoint QtTrayBackend::cursorPos() const { return QCursor::pos(); }

void QtTrayBackend::setMenu(QMenu* menu) {
    m_menu = menu;
    if (m_icon) m_icon->setContextMenu(menu);
}

bool QtTrayBackend::showsMenu() const { return m_menu && !activationOnly(); }

bool QtTrayBackend::activationOnly() const {
    const QByteArray mode = qgetenv("KAVRO_TRAY_MODE").trimmed().toLower();
    if (mode == "sni") return true;
    if (mode == "xembed") return false;
    if (QGuiApplication::platformName().startsWith(QLatin1String("wayland"))) return true;
    if (m_icon && m_icon->isVisible()) return m_icon->geometry().isEmpty();
    return statusNotifierItem();
}

// Qt turns the first '&' of a caption into dbusmenu's mnemonic '_' and passes everything else
// on; the host shows "__" as one '_' and drops a single '_' as a mnemonic marker. A leading '&'
// takes Qt's conversion (the first character becomes the mnemonic, as in the window's menus),
// so every '&' after it is shown as written, and each '_' is doubled.
QString QtTrayBackend::menuText(const QString& text) const {
    if (!statusNotifierItem()) return TrayBackend::menuText(text);
    QString escaped = text;
    return QLatin1Char('&') + escaped.replace(QLatin1Char('_'), QLatin1String("__"));
}

}  // namespace kavro

#include "QtTrayBackend.moc"
