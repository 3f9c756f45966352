#include "desktopsearch/DesktopSearch.h"

#include <sys/stat.h>

#include <algorithm>

#include "index/IndexError.h"
#include "index/IndexSearch.h"
#include "platform/DriveTable.h"
#include "platform/PathCodec.h"
#include "platform/PathOrder.h"
#include "window/LowerCaseValidator.h"

namespace kavro {

namespace {

constexpr QChar kEncodedMark = QLatin1Char('%');

bool hasEscapedBytes(const QString& text) {
    return std::any_of(text.begin(), text.end(),
                       [](QChar c) { return c.unicode() >= 0xDC80 && c.unicode() <= 0xDCFF; });
}

// The name of the folder a stored path ends in; a drive's root ("C:\") is its own name.
QString folderName(const QString& path) {
    if (path.endsWith(QLatin1Char('\\'))) return path;
    return path.mid(path.lastIndexOf(QLatin1Char('\\')) + 1);
}

std::string nativeBytes(const QString& text) { return toNativeBytes(text).toStdString(); }

}  // namespace

QString DesktopSearch::idOfPath(const QString& path) {
    if (!hasEscapedBytes(path) && !path.startsWith(kEncodedMark)) return path;
    return kEncodedMark + QString::fromLatin1(toNativeBytes(path).toPercentEncoding());
}

QString DesktopSearch::pathOfId(const QString& id) {
    if (!id.startsWith(kEncodedMark)) return id;
    const QByteArray bytes = QByteArray::fromPercentEncoding(id.mid(1).toLatin1());
    return fromNativeBytes(std::string_view(bytes.constData(), std::size_t(bytes.size())));
}

QString DesktopSearch::searchText(const QStringList& terms) {
    QStringList words;
    for (const QString& term : terms)
        if (!term.trimmed().isEmpty()) words << term.trimmed();
    return words.join(QLatin1Char(' '));
}

std::vector<DesktopSearch::Result> DesktopSearch::typedPath(const QString& text) const {
    const std::optional<QString> native = NativePath(text, m_drives);
    struct stat st {};
    if (!native || ::stat(nativeBytes(*native).c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return {};
    return {Result{idOfPath(text), text, false}};
}

std::vector<DesktopSearch::Result> DesktopSearch::search(const QStringList& terms,
                                                         const QString& indexPath,
                                                         bool fullSearch) {
    const QString text = searchText(terms);
    if (text.isEmpty()) return {};
    // As in the search edit, a text with a colon is a path, not a name.
    if (text.contains(QLatin1Char(':'))) return typedPath(text);

    const QString lowerText = LowerCaseValidator::lowered(text);
    const QStringList words = lowerText.split(QLatin1Char(' '));
    const std::optional<IndexView> index = m_index.view(nativeBytes(indexPath));
    if (!index) return {};

    // One word is the window's search exactly. Several words: the window's search for the
    // longest of them, each hit kept when its name holds the others too.
    const bool oneWord = words.size() == 1;
    const QString needle =
        *std::max_element(words.begin(), words.end(), [](const QString& a, const QString& b) {
            return toNativeBytes(a).size() < toNativeBytes(b).size();
        });
    ScanOutcome outcome;
    try {
        outcome = scanIndex(*index, nativeBytes(needle), oneWord ? fullSearch : true);
    } catch (const IndexError&) {
        return {};
    }
    if (outcome.code != kFoundOne && outcome.code != kListed) return {};

    std::vector<Result> results;
    for (const std::string& hit : outcome.paths) {
        const QString path = fromNativeBytes(hit);
        const QString key = LowerCaseValidator::lowered(folderName(path));
        if (!oneWord && !std::all_of(words.begin(), words.end(),
                                     [&key](const QString& w) { return key.contains(w); }))
            continue;
        results.push_back(Result{idOfPath(path), path, key == lowerText});
    }
    // Several words: a name that is the whole text hides the names that merely hold the words,
    // as one word's exact name does in the window's search.
    const bool anyExact =
        std::any_of(results.begin(), results.end(), [](const Result& r) { return r.exact; });
    if (!oneWord && !fullSearch && anyExact)
        results.erase(std::remove_if(results.begin(), results.end(),
                                     [](const Result& r) { return !r.exact; }),
                      results.end());

    const PathOrder order;
    std::stable_sort(results.begin(), results.end(), [&order](const Result& a, const Result& b) {
        if (a.exact != b.exact) return a.exact;
        return order(a.path, b.path);
    });
    if (results.size() > std::size_t(kMaxResults)) results.resize(kMaxResults);
    return results;
}

QStringList DesktopSearch::resultIds(const QStringList& terms, const QString& indexPath,
                                     bool fullSearch) {
    QStringList ids;
    for (const Result& result : search(terms, indexPath, fullSearch)) ids << result.id;
    return ids;
}

DesktopSearch::Meta DesktopSearch::meta(const QString& id) const {
    const QString path = pathOfId(id);
    const std::optional<QString> native = NativePath(path, m_drives);
    return Meta{id, folderName(path), native ? *native : path};
}

}  // namespace kavro
