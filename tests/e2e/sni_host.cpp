// A minimal StatusNotifierItem host for the end-to-end tests, on the session bus:
//   kavro_sni_host watch FILE        serves org.kde.StatusNotifierWatcher (with a host
//                                    registered) and appends "ITEM <service>" to FILE for every
//                                    item that registers; "READY" once the name is owned
//   kavro_sni_host menu SERVICE      prints the item's Menu path, then one line per top-level
//                                    entry of its dbusmenu layout: the label ("-" for a
//                                    separator), followed by " (hidden)" when not visible
//   kavro_sni_host activate SERVICE  the host's primary activation (a left click on the icon)
//   kavro_sni_host click SERVICE LABEL   chooses the top-level menu entry with that label
#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QFile>
#include <QTextStream>
#include <cstdio>

namespace {

// Plays one of two roles on the session bus, chosen by the first argument: a long-running watcher
// that logs registrations to a file, or a client that makes its calls to one item and exits. The
// client addresses the item directly by service name and never asks the watcher. The menu and
// click commands share a path: read the item's Menu property, fetch the layout from that object,
// flatten it into Entry values, then print them or send an event. Failures go through fail(), so
// they end as exit status 1.
const QString kItemInterface = QStringLiteral("org.kde.StatusNotifierItem");
const QString kItemPath = QStringLiteral("/StatusNotifierItem");
const QString kMenuInterface = QStringLiteral("com.canonical.dbusmenu");

// The class info sets the exported interface name; without it Qt would derive one from the class
// name, and items would not find the interface they call.
class Watcher : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ items)
    Q_PROPERTY(bool IsStatusNotifierHostRegistered READ hostRegistered)
    Q_PROPERTY(int ProtocolVersion READ protocolVersion)
  public:
    explicit Watcher(QString file) : m_file(std::move(file)) {}
    QStringList items() const { return m_items; }
    bool hostRegistered() const { return true; }
    int protocolVersion() const { return 0; }
    // Appends, so lines from an earlier run stay in the file. The file is closed again on return,
    // which flushes each line for a reader that is polling.
    void note(const QString& line) {
        QFile out(m_file);
        if (out.open(QIODevice::Append | QIODevice::Text)) out.write((line + '\n').toUtf8());
    }

  public slots:
    // The string is kept as received and nothing is removed or merged, so an item that registers
    // twice gives two ITEM lines.
    Q_SCRIPTABLE void RegisterStatusNotifierItem(const QString& service) {
        m_items << service;
        note(QStringLiteral("ITEM ") + service);
        emit StatusNotifierItemRegistered(service);
    }
    Q_SCRIPTABLE void RegisterStatusNotifierHost(const QString&) {}

  signals:
    Q_SCRIPTABLE void StatusNotifierItemRegistered(const QString& service);
    Q_SCRIPTABLE void StatusNotifierHostRegistered();

  private:
    QString m_file;
    QStringList m_items;
};

struct Entry {
    int id = 0;
    QString label;
    bool visible = true;
};

// The top-level entries of a GetLayout reply, (ia{sv}av).
QList<Entry> topLevelEntries(const QDBusArgument& layout) {
    QList<Entry> entries;
    int id = 0;
    QVariantMap properties;
    // The argument is a cursor read strictly in order: the root's id and properties are unused but
    // must be consumed to reach the array of children.
    layout.beginStructure();
    layout >> id >> properties;
    layout.beginArray();
    while (!layout.atEnd()) {
        QDBusVariant child;
        layout >> child;
        // Each child is a variant around another (ia{sv}av), which QtDBus hands over still
        // marshalled.
        const QDBusArgument item = child.variant().value<QDBusArgument>();
        Entry entry;
        QVariantMap props;
        item.beginStructure();
        item >> entry.id >> props;
        // The child's own array is left unread, which is what limits the result to the top level.
        item.endStructure();
        entry.label = props.value(QStringLiteral("type")).toString() == QLatin1String("separator")
                          ? QStringLiteral("-")
                          : props.value(QStringLiteral("label")).toString();
        // dbusmenu may omit properties that have their default value, so a missing "visible" means
        // shown.
        entry.visible = props.value(QStringLiteral("visible"), true).toBool();
        entries << entry;
    }
    layout.endArray();
    layout.endStructure();
    return entries;
}

int fail(const QString& text) {
    std::fprintf(stderr, "kavro_sni_host: %s\n", qPrintable(text));
    return 1;
}

}  // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return fail(QStringLiteral("no session bus"));
    if (args.size() == 2 && args[0] == QLatin1String("watch")) {
        Watcher watcher(args[1]);
        // The object goes up before the name, so a client that sees the name can already call it.
        if (!bus.registerObject(
                QStringLiteral("/StatusNotifierWatcher"), &watcher,
                QDBusConnection::ExportScriptableContents | QDBusConnection::ExportAllProperties) ||
            !bus.registerService(QStringLiteral("org.kde.StatusNotifierWatcher")))
            return fail(QStringLiteral("cannot serve the watcher: ") + bus.lastError().message());
        watcher.note(QStringLiteral("READY"));
        return app.exec();
    }
    if (args.size() < 2)
        return fail(QStringLiteral("usage: watch FILE | menu|activate|click SERVICE"));
    const QString service = args[1];
    QDBusInterface item(service, kItemPath, kItemInterface, bus);
    if (args[0] == QLatin1String("activate")) {
        const QDBusMessage reply = item.call(QStringLiteral("Activate"), 500, 300);
        return reply.type() == QDBusMessage::ErrorMessage ? fail(reply.errorMessage()) : 0;
    }
    // A failed property read converts to an empty path, which the next check catches.
    const QString menuPath = item.property("Menu").value<QDBusObjectPath>().path();
    if (menuPath.isEmpty() || menuPath == QLatin1String("/NO_DBUSMENU"))
        return fail(QStringLiteral("the item offers no menu (Menu is \"") + menuPath +
                    QStringLiteral("\")"));
    QDBusInterface menu(service, menuPath, kMenuInterface, bus);
    // Parent 0 is the root, depth -1 asks for all levels and the empty list for all properties.
    // The reply holds a revision, then the layout, hence at(1) below.
    const QDBusMessage reply = menu.call(QStringLiteral("GetLayout"), 0, -1, QStringList());
    if (reply.type() == QDBusMessage::ErrorMessage || reply.arguments().size() < 2)
        return fail(QStringLiteral("GetLayout: ") + reply.errorMessage());
    const QList<Entry> entries = topLevelEntries(reply.arguments().at(1).value<QDBusArgument>());
    if (args[0] == QLatin1String("menu")) {
        QTextStream out(stdout);
        out << "MENU " << menuPath << '\n';
        for (const Entry& e : entries) out << e.label << (e.visible ? "" : " (hidden)") << '\n';
        return 0;
    }
    if (args[0] == QLatin1String("click") && args.size() == 3) {
        // The first exact match wins, and hidden entries are not passed over.
        for (const Entry& e : entries) {
            if (e.label != args[2]) continue;
            // The signature is (isvu): the QDBusVariant wrapper makes the data a variant, and 0u
            // makes the timestamp unsigned.
            const QDBusMessage sent =
                menu.call(QStringLiteral("Event"), e.id, QStringLiteral("clicked"),
                          QVariant::fromValue(QDBusVariant(0)), 0u);
            return sent.type() == QDBusMessage::ErrorMessage ? fail(sent.errorMessage()) : 0;
        }
        return fail(QStringLiteral("no menu entry ") + args[2]);
    }
    return fail(QStringLiteral("unknown command ") + args[0]);
}

#include "sni_host.moc"
