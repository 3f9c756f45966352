#include "desktopsearch/DesktopSearch.h"

#include <sys/stat.h>

#include <QDir>
#include <algorithm>
#include <optional>

#include "index/FileMapping.h"
#include "index/IndexError.h"
#include "platform/DriveTable.h"
#include "platform/IndexFolders.h"
#include "platform/PathCodec.h"
#include "platform/PathOrder.h"
#include "search/SearchAnswer.h"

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
    QString text;
    for (const QString& term : terms) {
        if (text.size() >= kMaxTextLength) break;
        // Only the part that is kept is trimmed: a huge term costs no more than a short one.
        const QString word = QStringView(term).left(kMaxTextLength).trimmed().toString();
        if (word.isEmpty()) continue;
        if (!text.isEmpty()) text += QLatin1Char(' ');
        text += word;
    }
    text.truncate(kMaxTextLength);
    return text;
}

std::optional<QString> DesktopSearch::openableNative(const QString& native) {
    if (!native.startsWith(QLatin1Char('/'))) return std::nullopt;
    // A drive's root may be given with a closing separator; any other path is as cleanPath
    // makes it.
    const QString plain =
        native.size() > 1 && native.endsWith(QLatin1Char('/')) ? native.chopped(1) : native;
    if (QDir::cleanPath(plain) != plain) return std::nullopt;
    struct stat st {};
    if (::stat(toNativeString(plain).c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return std::nullopt;
    return plain;
}

std::optional<QString> DesktopSearch::openableFolder(const QString& path) const {
    const std::optional<QString> native = NativePath(path, m_drives);
    if (!native) return std::nullopt;
    return openableNative(*native);
}

std::vector<DesktopSearch::Result> DesktopSearch::typedPath(const QString& text) const {
    const std::optional<QString> native = openableFolder(text);
    if (!native) return {};
    return {Result{idOfPath(text), text, false, *native}};
}

std::vector<DesktopSearch::Result> DesktopSearch::remembered(std::vector<Result> results) {
    if (!results.empty()) {
        m_answers.push_back(results);
        if (m_answers.size() > kRememberedAnswers) m_answers.pop_front();
    }
    return results;
}

const DesktopSearch::Result* DesktopSearch::answered(const QString& id) const {
    for (auto answer = m_answers.rbegin(); answer != m_answers.rend(); ++answer)
        for (const Result& result : *answer)
            if (result.id == id) return &result;
    return nullptr;
}

std::optional<DesktopSearch::Openable> DesktopSearch::folderToOpen(const QString& id) const {
    const Result* result = answered(id);
    if (!result) return std::nullopt;
    // A folder of the index opens as its records name it; nothing else is offered.
    const std::optional<QString> native = openableNative(result->nativePath);
    if (!native) return std::nullopt;
    return Openable{result->path, *native};
}

std::vector<DesktopSearch::Result> DesktopSearch::search(const QStringList& terms,
                                                         const QString& indexPath,
                                                         bool fullSearch) {
    const QString text = searchText(terms);
    if (text.isEmpty()) return {};
    // All words in a name, in any order; names equal to the whole text first.
    const std::string bytes = toNativeString(text);
    const SearchQuery query{bytes, fullSearch, SearchInput::Words, HitOrder::ExactFirst};
    if (const std::optional<SearchAnswer> early = answerWithoutIndex(query)) {
        if (early->outcome != SearchOutcome::TypedPath) return {};
        return remembered(typedPath(fromNativeBytes(early->typedPath)));
    }
    const std::optional<IndexView> index = m_index.view(toNativeString(indexPath));
    if (!index) return {};

    // The folders are placed through the drive table the index was built from; an index whose
    // table cannot be read gives no results, as an unreadable index does.
    IndexDrives folders;
    try {
        const std::optional<IndexDrives>& kept = m_index.keptFolders();
        if (!kept && !DriveTable::readProblem(DriveTable::defaultIniPath()).isEmpty()) return {};
        folders = kept ? *kept : foldersOf(m_drives);
    } catch (const IndexError&) {
        return {};
    }

    SearchAnswer answer;
    try {
        answer = answerSearch(*index, m_index.filter(), query, PathOrder());
    } catch (const IndexError&) {
        return {};
    }
    if (answer.outcome != SearchOutcome::Listed) return {};
    if (answer.hits.size() > std::size_t(kMaxResults)) answer.hits.resize(kMaxResults);
    std::vector<Result> results;
    for (const SearchHit& hit : answer.hits) {
        const QString path = fromNativeBytes(hit.path);
        const std::optional<std::string> native = folders.nativePath(*index, hit.position);
        results.push_back(
            Result{idOfPath(path), path, hit.exact, native ? fromNativeBytes(*native) : QString()});
    }
    // Read from an index cut short under its mapping: not the file's answer.
    if (VanishedCheck(index->data())()) return {};
    // Ids are the drive-form paths, which two folders may share ("a\b" and "a" with "b"); the
    // newest result with an id is the one the desktop shows and opens.
    return remembered(std::move(results));
}

QStringList DesktopSearch::resultIds(const QStringList& terms, const QString& indexPath,
                                     bool fullSearch) {
    QStringList ids;
    for (const Result& result : search(terms, indexPath, fullSearch)) ids << result.id;
    return ids;
}

std::optional<DesktopSearch::Meta> DesktopSearch::meta(const QString& id) const {
    const Result* result = answered(id);
    if (!result) return std::nullopt;
    const QString description = result->nativePath.isEmpty() ? result->path : result->nativePath;
    return Meta{id, folderName(result->path), description};
}

}  // namespace kavro
