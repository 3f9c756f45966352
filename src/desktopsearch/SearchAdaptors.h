#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include "desktopsearch/SearchBus.h"

namespace kavro {

// org.gnome.Shell.SearchProvider2: GNOME Shell's overview asks on each key stroke.
class GnomeSearchProvider final : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.gnome.Shell.SearchProvider2")
  public:
    GnomeSearchProvider(SearchBus& bus, QObject* parent) : QObject(parent), m_bus(bus) {}

  public slots:
    QStringList GetInitialResultSet(const QStringList& terms);
    // A narrower search than the last one; searched afresh, which costs no more than filtering.
    QStringList GetSubsearchResultSet(const QStringList& previous_results,
                                      const QStringList& terms);
    QList<QVariantMap> GetResultMetas(const QStringList& identifiers);
    void ActivateResult(const QString& identifier, const QStringList& terms, uint timestamp);
    void LaunchSearch(const QStringList& terms, uint timestamp);

  private:
    SearchBus& m_bus;
};

// org.kde.krunner1: KRunner (Alt+Space) and Plasma's search.
class KRunnerProvider final : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.krunner1")
  public:
    KRunnerProvider(SearchBus& bus, QObject* parent) : QObject(parent), m_bus(bus) {}

    static constexpr char kTerminalAction[] = "terminal";
    static constexpr char kKavroAction[] = "kavro";

  public slots:
    RemoteActions Actions();
    RemoteMatches Match(const QString& query);
    void Run(const QString& matchId, const QString& actionId);
    QVariantMap Config();
    void Teardown();

  private:
    SearchBus& m_bus;
    QString m_lastQuery;  // the "open in Kavro" action searches for what was typed
};

}  // namespace kavro
