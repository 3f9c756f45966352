#include "desktopsearch/SearchBus.h"

#include <QApplication>
#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMetaType>
#include <QTimer>
#include <cstdio>
#include <exception>

#include "desktopsearch/SearchAdaptors.h"
#include "platform/PathCodec.h"
#include "settings/SettingsStore.h"
#include "window/DesktopActivation.h"
#include "window/TformKavro.h"

namespace kavro {

// The order of the fields is the wire format: Qt derives the D-Bus signature from what is streamed
// here, and the reading operator must take the fields in the same order.
QDBusArgument& operator<<(QDBusArgument& arg, const RemoteMatch& match) {
    arg.beginStructure();
    arg << match.id << match.text << match.iconName << match.type << match.relevance
        << match.properties;
    arg.endStructure();
    return arg;
}

const QDBusArgument& operator>>(const QDBusArgument& arg, RemoteMatch& match) {
    arg.beginStructure();
    arg >> match.id >> match.text >> match.iconName >> match.type >> match.relevance >>
        match.properties;
    arg.endStructure();
    return arg;
}

QDBusArgument& operator<<(QDBusArgument& arg, const RemoteAction& action) {
    arg.beginStructure();
    arg << action.id << action.text << action.iconName;
    arg.endStructure();
    return arg;
}

const QDBusArgument& operator>>(const QDBusArgument& arg, RemoteAction& action) {
    arg.beginStructure();
    arg >> action.id >> action.text >> action.iconName;
    arg.endStructure();
    return arg;
}

// The connection starts under a name nobody has opened, so isConnected() stays false until
// registerOn succeeds; the destructor relies on that.
SearchBus::SearchBus(TformKavro& form)
    : m_form(form), m_search(form.driveTable()), m_connection(QStringLiteral("kavro-unconnected")) {
    // Qt can only marshal these types in slot arguments and replies once they are registered, so
    // this comes before any object is exported.
    qDBusRegisterMetaType<RemoteMatch>();
    qDBusRegisterMetaType<RemoteMatches>();
    qDBusRegisterMetaType<RemoteAction>();
    qDBusRegisterMetaType<RemoteActions>();
    qDBusRegisterMetaType<QList<QVariantMap>>();
    m_gnome = new GnomeSearchProvider(*this, this);
    m_krunner = new KRunnerProvider(*this, this);
}

SearchBus::~SearchBus() {
    // Without a successful registerOn there is nothing to withdraw. Otherwise the objects leave
    // the bus here, before QObject deletes them as children.
    if (!m_connection.isConnected()) return;
    m_connection.unregisterObject(QLatin1String(kGnomeProviderPath));
    m_connection.unregisterObject(QLatin1String(kKRunnerPath));
    m_connection.unregisterService(QLatin1String(kSearchBusName));
}

bool SearchBus::registerOn(QDBusConnection connection) {
    if (!connection.isConnected()) return false;
    const auto options = QDBusConnection::ExportAllSlots;
    if (!connection.registerObject(QLatin1String(kGnomeProviderPath), m_gnome, options) ||
        !connection.registerObject(QLatin1String(kKRunnerPath), m_krunner, options)) {
        connection.unregisterObject(QLatin1String(kGnomeProviderPath));
        return false;
    }
    // The objects stand before the name is taken, so a caller the bus started Kavro for finds
    // them at once.
    if (!connection.registerService(QLatin1String(kSearchBusName))) {
        std::fprintf(stderr, "Kavro: no desktop search: the bus name %s is taken\n",
                     kSearchBusName);
        connection.unregisterObject(QLatin1String(kGnomeProviderPath));
        connection.unregisterObject(QLatin1String(kKRunnerPath));
        return false;
    }
    m_connection = connection;
    m_notice.setConnection(connection);
    return true;
}

std::vector<DesktopSearch::Result> SearchBus::search(const QStringList& terms) {
    // A search the machine cannot complete (out of memory, say) answers with nothing: it runs
    // on behalf of the desktop, which has no place to show an error.
    try {
        return m_search.search(terms, m_form.indexFilePath(), m_form.fullSearch());
    } catch (const std::exception&) {
        return {};
    }
}

QStringList SearchBus::resultIds(const QStringList& terms) {
    QStringList ids;
    for (const DesktopSearch::Result& result : search(terms)) ids << result.id;
    return ids;
}

std::optional<DesktopSearch::Openable> SearchBus::folderToOpen(const QString& id) const {
    std::optional<DesktopSearch::Openable> folder = m_search.folderToOpen(id);
    if (!folder) {
        // One line, whatever the caller sent: control characters shown as '?', a long id cut.
        QString shown = id.left(200);
        for (QChar& c : shown)
            if (c.category() == QChar::Other_Control) c = QLatin1Char('?');
        if (id.size() > shown.size()) shown += QStringLiteral("...");
        std::fprintf(stderr,
                     "Kavro: refused to open \"%s\": not an existing folder of a recent "
                     "search\n",
                     shown.toLocal8Bit().constData());
    }
    return folder;
}

void SearchBus::launch(const std::function<void(const FailureReport&)>& operation) {
    // A failure goes to the notice, never into a box.
    QTimer::singleShot(0, this, [this, operation] {
        const FailureReport report = [this](const QString& text) { m_notice.report(text); };
        try {
            operation(report);
        } catch (const StoreError& e) {
            report(e.text());
        } catch (const std::bad_alloc&) {
            report(QStringLiteral("Out of memory"));
        } catch (const std::exception& e) {
            report(QString::fromLocal8Bit(e.what()));
        }
    });
}

void SearchBus::activate(const QString& id) {
    const std::optional<DesktopSearch::Openable> folder = folderToOpen(id);
    if (!folder) return;
    launch([form = &m_form, folder = *folder](const FailureReport& report) {
        form->openFolderQuietly(folder.path, folder.nativePath, report);
    });
}

void SearchBus::openTerminal(const QString& id) {
    const std::optional<DesktopSearch::Openable> folder = folderToOpen(id);
    if (!folder) return;
    launch([form = &m_form, folder = *folder](const FailureReport& report) {
        form->openShell(folder.path, folder.nativePath, report);
    });
}

bool SearchBus::refuseWindowWithoutDisplay(bool noDisplay) {
    if (!noDisplay) return false;
    std::fprintf(stderr,
                 "Kavro: cannot show the window: started without a display (neither DISPLAY nor "
                 "WAYLAND_DISPLAY is set)\n");
    return true;
}

void SearchBus::launchSearch(const QStringList& terms, quint32 x11Time) {
    if (refuseWindowWithoutDisplay(m_noDisplay)) return;
    // The desktop's words, searched as the desktop searched them: the window lists the folders
    // the desktop found. The edit shows the text as the window keeps it, in lower case.
    const QString text = DesktopSearch::searchText(terms);
    QTimer::singleShot(0, &m_form, [form = &m_form, text, x11Time] {
        form->guarded([form, text, x11Time] {
            // While a build runs or a dialog is up the window takes no input: it only comes up.
            const bool busy = form->building() || QApplication::activeModalWidget();
            if (!busy) form->setSearchText(loweredText(text));
            DesktopActivation::grant({}, x11Time);
            form->AppActivate();
            if (!busy && !text.isEmpty()) form->runWordsSearch(text);
        });
    });
}

}  // namespace kavro
