#include "desktopsearch/DesktopSearch.h"

#include <sys/stat.h>

#include <QDir>
#include <algorithm>
#include <memory>
#include <optional>

#include "index/FileMapping.h"
#include "index/IndexError.h"
#include "index/IndexSearch.h"
#include "index/NameKey.h"
#include "index/NameScan.h"
#include "index/RecordFormat.h"
#include "platform/DriveTable.h"
#include "platform/IndexFolders.h"
#include "platform/PathCodec.h"
#include "platform/PathOrder.h"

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

struct WordsHit {
    std::size_t position;
    bool exact;  // the name key is the whole text
};

// The bytes of the index a scan for needle reads: those of the ranges the filter passes for it
// alone, or the whole index when the filter cannot tell.
std::size_t scannedBytes(const IndexView& index, const NameFilter* filter,
                         std::string_view needle) {
    if (!filter) return index.size();
    const std::optional<std::vector<ScanRange>> ranges = filter->rangesFor({needle});
    if (!ranges) return index.size();
    std::size_t bytes = 0;
    for (const ScanRange& range : *ranges) bytes += range.end - range.begin;
    return bytes;
}

// The records whose name key holds every one of keys, in file order; nothing when the 100th
// such record is reached (the search's hit limit). The index's scan looks for the rarest key, the
// one whose own filter ranges are smallest (the longest among equals: a longer needle is rarer
// without a filter and skips further), only in the parts that may hold every key, chunk by chunk
// from where its last chunk stopped, and each candidate's name is tested for the others. Which key
// is scanned for changes the time, never the hits: they come in file order either way.
std::optional<std::vector<WordsHit>> allWordsHits(const IndexView& index, const NameFilter* filter,
                                                  const std::vector<std::string>& keys,
                                                  const std::string& text) {
    std::size_t scanned = 0;
    std::size_t fewest = 0;
    for (std::size_t k = 0; k < keys.size(); ++k) {
        const std::size_t bytes = scannedBytes(index, filter, keys[k]);
        if (k == 0 || bytes < fewest ||
            (bytes == fewest && keys[k].size() > keys[scanned].size())) {
            scanned = k;
            fewest = bytes;
        }
    }
    const std::string& rarest = keys[scanned];
    std::vector<ScanRange> ranges{ScanRange{0, index.size()}};
    if (filter) {
        const std::vector<std::string_view> needles(keys.begin(), keys.end());
        if (std::optional<std::vector<ScanRange>> some = filter->rangesFor(needles))
            ranges = std::move(*some);
    }
    std::vector<WordsHit> hits;
    auto candidates = std::make_unique<HitList>();
    std::string key;
    for (const ScanRange& range : ranges) {
        std::size_t start = range.begin;
        while (start < range.end) {
            *candidates = HitList{};
            findHitsInRange(index, rarest, *candidates, ScanRange{start, range.end});
            int32_t parent = 0;
            std::string_view name;
            std::size_t next = 0;
            for (std::size_t i = 0; i < candidates->count; ++i) {
                const std::size_t position = candidates->positions[i];
                index.recordAt(position, parent, name, next);
                key = lowerName(name);
                if (!std::all_of(keys.begin(), keys.end(), [&key](const std::string& k) {
                        return key.find(k) != std::string::npos;
                    }))
                    continue;
                hits.push_back(WordsHit{position, key == text});
                if (hits.size() == HitList::kLimit) return std::nullopt;
            }
            if (!candidates->stopped) break;
            index.recordAt(candidates->positions[HitList::kLimit - 1], parent, name, next);
            start = next;
        }
    }
    return hits;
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
    if (::stat(nativeBytes(plain).c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return std::nullopt;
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
    // As in the search edit, a text with a colon is a path, not a name.
    if (text.contains(QLatin1Char(':'))) return remembered(typedPath(text));

    // Each word once, and no more than a few: the rest would narrow nothing.
    QStringList words = loweredText(text).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    words.removeDuplicates();
    if (words.size() > kMaxWords) words.resize(kMaxWords);
    const QString lowerText = words.join(QLatin1Char(' '));
    // A word longer than any name key can be (a name's lower case takes at most half again its
    // bytes) is in no name: no scan is needed to know it.
    if (std::any_of(words.begin(), words.end(), [](const QString& word) {
            return toNativeBytes(word).size() > qsizetype(2 * kMaxNameBytes);
        }))
        return {};
    const std::optional<IndexView> index = m_index.view(nativeBytes(indexPath));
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
    auto nativeOf = [&](std::size_t position) {
        const std::optional<std::string> native = folders.nativePath(*index, position);
        return native ? fromNativeBytes(*native) : QString();
    };

    std::vector<Result> results;
    if (words.size() == 1) {
        // One word: the window's search exactly.
        ScanOutcome outcome;
        try {
            outcome = scanIndex(*index, nativeBytes(lowerText), fullSearch, m_index.filter());
        } catch (const IndexError&) {
            return {};
        }
        if (outcome.code != kFoundOne && outcome.code != kListed) return {};
        for (std::size_t i = 0; i < outcome.paths.size(); ++i) {
            const QString path = fromNativeBytes(outcome.paths[i]);
            results.push_back(Result{idOfPath(path), path,
                                     loweredText(folderName(path)) == lowerText,
                                     nativeOf(outcome.positions[i])});
        }
    } else {
        std::vector<std::string> keys;
        for (const QString& word : words) keys.push_back(nativeBytes(word));
        const std::optional<std::vector<WordsHit>> hits =
            allWordsHits(*index, m_index.filter(), keys, nativeBytes(lowerText));
        if (!hits) return {};
        // A name that is the whole text hides the names that merely hold the words, as one
        // word's exact name does in the window's search.
        const bool anyExact =
            std::any_of(hits->begin(), hits->end(), [](const WordsHit& h) { return h.exact; });
        for (const WordsHit& hit : *hits) {
            if (anyExact && !fullSearch && !hit.exact) continue;
            const QString path = fromNativeBytes(index->folderPath(hit.position));
            results.push_back(Result{idOfPath(path), path, hit.exact, nativeOf(hit.position)});
        }
    }

    // Read from an index cut short under its mapping: not the file's answer.
    if (VanishedCheck(index->data())()) return {};

    const PathOrder order;
    std::stable_sort(results.begin(), results.end(), [&order](const Result& a, const Result& b) {
        if (a.exact != b.exact) return a.exact;
        return order(a.path, b.path);
    });
    if (results.size() > std::size_t(kMaxResults)) results.resize(kMaxResults);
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
