#include "desktopsearch/SearchAdaptors.h"

#include <QRegularExpression>
#include <optional>

#include "platform/PathCodec.h"

namespace kavro {

namespace {

constexpr char kFolderIcon[] = "folder";
// KRunner's match types.
constexpr int kExactMatch = 100;
constexpr int kPossibleMatch = 20;
// More than the shell shows of one answer.
constexpr qsizetype kMaxMetas = 4 * DesktopSearch::kMaxResults;

QStringList words(const QString& query) {
    return query.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
}

// The file: URL of a native path with the name's own bytes percent-encoded: a name that is not
// UTF-8 keeps its bytes (a URL made from the text would carry the codec's stand-ins for them).
QString fileUrl(const QString& nativePath) {
    return QStringLiteral("file://") +
           QString::fromLatin1(toNativeBytes(nativePath).toPercentEncoding("/"));
}

}  // namespace

QStringList GnomeSearchProvider::GetInitialResultSet(const QStringList& terms) {
    return m_bus.resultIds(terms);
}

QStringList GnomeSearchProvider::GetSubsearchResultSet(const QStringList& previous_results,
                                                       const QStringList& terms) {
    Q_UNUSED(previous_results);
    return m_bus.resultIds(terms);
}

QList<QVariantMap> GnomeSearchProvider::GetResultMetas(const QStringList& identifiers) {
    // The shell asks for the results it was given; an id no answer held is left out.
    QList<QVariantMap> metas;
    for (const QString& id : identifiers.mid(0, kMaxMetas)) {
        const std::optional<DesktopSearch::Meta> meta = m_bus.meta(id);
        if (!meta) continue;
        metas << QVariantMap{{QStringLiteral("id"), meta->id},
                             {QStringLiteral("name"), meta->name},
                             {QStringLiteral("description"), meta->description},
                             {QStringLiteral("gicon"), QString::fromLatin1(kFolderIcon)}};
    }
    return metas;
}

void GnomeSearchProvider::ActivateResult(const QString& identifier, const QStringList& terms,
                                         uint timestamp) {
    Q_UNUSED(terms);
    Q_UNUSED(timestamp);
    m_bus.activate(identifier);
}

void GnomeSearchProvider::LaunchSearch(const QStringList& terms, uint timestamp) {
    // The time of the user's request in the shell: on X11 it lets the window take the focus.
    m_bus.launchSearch(terms, timestamp);
}

RemoteActions KRunnerProvider::Actions() {
    return {RemoteAction{QLatin1String(kTerminalAction), QStringLiteral("Open terminal here"),
                         QStringLiteral("utilities-terminal")},
            RemoteAction{QLatin1String(kKavroAction), QStringLiteral("Open in Kavro"),
                         QStringLiteral("io.github.kavro.Kavro")}};
}

RemoteMatches KRunnerProvider::Match(const QString& query) {
    // What is past the longest search text is not split into words at all.
    m_lastQuery = query.left(DesktopSearch::kMaxTextLength);
    RemoteMatches matches;
    const std::vector<DesktopSearch::Result> results = m_bus.search(words(m_lastQuery));
    for (std::size_t i = 0; i < results.size(); ++i) {
        const DesktopSearch::Result& result = results[i];
        const std::optional<DesktopSearch::Meta> found = m_bus.meta(result.id);
        if (!found) continue;
        const DesktopSearch::Meta& meta = *found;
        RemoteMatch match;
        match.id = result.id;
        match.text = meta.name;
        match.iconName = QString::fromLatin1(kFolderIcon);
        match.type = result.exact ? kExactMatch : kPossibleMatch;
        // Best first, as listed.
        match.relevance = 1.0 - double(i) / (2.0 * DesktopSearch::kMaxResults);
        match.properties = {{QStringLiteral("subtext"), meta.description},
                            {QStringLiteral("urls"), QStringList{fileUrl(meta.description)}}};
        matches << match;
    }
    return matches;
}

void KRunnerProvider::Run(const QString& matchId, const QString& actionId) {
    if (actionId.isEmpty())
        m_bus.activate(matchId);
    else if (actionId == QLatin1String(kTerminalAction))
        m_bus.openTerminal(matchId);
    else if (actionId == QLatin1String(kKavroAction))
        m_bus.launchSearch(words(m_lastQuery));
}

QVariantMap KRunnerProvider::Config() { return {}; }

// The last query is left in place, so a Run that arrives after the teardown can still use it.
void KRunnerProvider::Teardown() {}

}  // namespace kavro
