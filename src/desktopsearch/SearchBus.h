#pragma once

#include <QDBusConnection>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <functional>
#include <optional>
#include <vector>

#include "desktopsearch/DesktopSearch.h"
#include "desktopsearch/LaunchNotice.h"

namespace kavro {

class TformKavro;

// Where the desktop finds Kavro's search on the session bus. The packaging's provider, plugin
// and service files name the same.
inline constexpr char kSearchBusName[] = "io.github.kavro.Kavro";
inline constexpr char kGnomeProviderPath[] = "/io/github/kavro/Kavro/SearchProvider";
inline constexpr char kKRunnerPath[] = "/io/github/kavro/Kavro/krunner";

// One match of KRunner's Match: (sssida{sv}).
struct RemoteMatch {
    QString id;
    QString text;
    QString iconName;
    int type = 0;
    double relevance = 0;
    QVariantMap properties;
};
// One of KRunner's actions: (sss).
struct RemoteAction {
    QString id;
    QString text;
    QString iconName;
};
using RemoteMatches = QList<RemoteMatch>;
using RemoteActions = QList<RemoteAction>;

// The desktop search of the running window: answers from the index the window searches, opens
// a chosen folder as the window opens it, and brings the window up with a search. Searches are
// answered at once from the mapped index; a program is started after the reply has gone, so no
// caller waits on it. Every caller on the bus is an outside program: only a folder of one of
// the last answers is opened, and a failure is told without a box (LaunchNotice).
class SearchBus final : public QObject {
    Q_OBJECT
  public:
    explicit SearchBus(TformKavro& form);
    ~SearchBus() override;

    // Puts both objects on the connection and takes the bus name. False when the bus cannot be
    // reached or another program holds the name; the window then runs without it.
    bool registerOn(QDBusConnection connection);

    std::vector<DesktopSearch::Result> search(const QStringList& terms);
    QStringList resultIds(const QStringList& terms);
    std::optional<DesktopSearch::Meta> meta(const QString& id) const { return m_search.meta(id); }
    // The folder opened as the window opens one: history, file manager; the window stays as it
    // is (neither closed nor brought up). Any other id is refused with a line on standard error.
    void activate(const QString& id);
    // A terminal at the folder, as the result list's "Open DOSbox at location".
    void openTerminal(const QString& id);
    // The window brought up with the terms in its search edit and the search run.
    // x11Time: the X server time of the user's request, when the desktop gave one.
    void launchSearch(const QStringList& terms, quint32 x11Time = 0);

    // Started where there is no display: searches are answered and folders opened, and a
    // request for the window is refused with a line on standard error.
    void setNoDisplay() { m_noDisplay = true; }
    // That line; false when the window can be shown.
    static bool refuseWindowWithoutDisplay(bool noDisplay);

  private:
    std::optional<DesktopSearch::Openable> folderToOpen(const QString& id) const;
    // Runs the operation after the reply has gone, with where to tell a failure.
    using FailureReport = std::function<void(const QString& text)>;
    void launch(const std::function<void(const FailureReport&)>& operation);

    TformKavro& m_form;
    DesktopSearch m_search;
    LaunchNotice m_notice;
    bool m_noDisplay = false;
    QObject* m_gnome = nullptr;
    QObject* m_krunner = nullptr;
    QDBusConnection m_connection;
};

}  // namespace kavro

Q_DECLARE_METATYPE(kavro::RemoteMatch)
Q_DECLARE_METATYPE(kavro::RemoteAction)
