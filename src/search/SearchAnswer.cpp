#include "search/SearchAnswer.h"

#include <algorithm>
#include <memory>

#include "index/FileMapping.h"
#include "index/IndexError.h"
#include "index/IndexSearch.h"
#include "index/IndexView.h"
#include "index/MappedIndex.h"
#include "index/NameFilter.h"
#include "index/NameKey.h"
#include "index/NameScan.h"
#include "index/RecordFormat.h"
#include "search/PathWalk.h"
#include "text/NameCodec.h"

namespace kavro {

namespace {

// The distinct words of a lower-cased text, in the order typed, at most kMaxWords of them.
std::vector<std::string> wordsOf(std::string_view key) {
    std::vector<std::string> words;
    std::size_t i = 0;
    while (i < key.size() && words.size() < kMaxWords) {
        const std::size_t end = std::min(key.find(' ', i), key.size());
        if (end > i) {
            std::string word(key.substr(i, end - i));
            if (std::find(words.begin(), words.end(), word) == words.end())
                words.push_back(std::move(word));
        }
        i = end + 1;
    }
    return words;
}

std::string joined(const std::vector<std::string>& words) {
    std::string text;
    for (const std::string& word : words) {
        if (!text.empty()) text.push_back(' ');
        text += word;
    }
    return text;
}

// A name's lower case takes at most half again its bytes: a longer needle is in no name key.
bool longerThanAnyKey(const std::string& needle) { return needle.size() > 2 * kMaxNameBytes; }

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
// such record is reached (the scan's hit limit). The scan looks for the rarest key, the one whose
// own filter ranges are smallest (the longest among equals: a longer needle is rarer without a
// filter and skips further), only in the parts that may hold every key, chunk by chunk from where
// its last chunk stopped, and each candidate's name is tested for the others. Which key is
// scanned for changes the time, never the hits: they come in file order either way.
std::optional<std::vector<SearchHit>> allWordsHits(const IndexView& index, const NameFilter* filter,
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
    std::vector<SearchHit> hits;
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
                hits.push_back(SearchHit{std::string(), position, key == text});
                if (hits.size() == HitList::kLimit) return std::nullopt;
            }
            if (!candidates->stopped) break;
            index.recordAt(candidates->positions[HitList::kLimit - 1], parent, name, next);
            start = next;
        }
    }
    return hits;
}

SearchAnswer ofScan(ScanOutcome&& scan, SearchInput input) {
    SearchAnswer answer;
    switch (scan.code) {
        case kTooMany:
            answer.outcome = SearchOutcome::TooMany;
            return answer;
        case kNothingFound:
            answer.outcome = SearchOutcome::NothingFound;
            return answer;
        case kFoundOne:
            answer.outcome =
                input == SearchInput::Words ? SearchOutcome::Listed : SearchOutcome::OpenAtOnce;
            break;
        default:
            answer.outcome = SearchOutcome::Listed;
            break;
    }
    answer.hits.reserve(scan.paths.size());
    for (std::size_t i = 0; i < scan.paths.size(); ++i)
        answer.hits.push_back(
            SearchHit{std::move(scan.paths[i]), scan.positions[i], bool(scan.exact[i])});
    return answer;
}

SearchAnswer ofWords(const IndexView& index, const NameFilter* filter,
                     const std::vector<std::string>& words, bool fullSearch) {
    SearchAnswer answer;
    std::optional<std::vector<SearchHit>> hits = allWordsHits(index, filter, words, joined(words));
    if (!hits) {
        answer.outcome = SearchOutcome::TooMany;
        return answer;
    }
    // A name that is the whole text hides the names that merely hold the words, as one word's
    // exact name does.
    const bool anyExact =
        std::any_of(hits->begin(), hits->end(), [](const SearchHit& h) { return h.exact; });
    for (SearchHit& hit : *hits) {
        if (anyExact && !fullSearch && !hit.exact) continue;
        hit.path = index.folderPath(hit.position);
        answer.hits.push_back(std::move(hit));
    }
    answer.outcome = answer.hits.empty() ? SearchOutcome::NothingFound : SearchOutcome::Listed;
    return answer;
}

void order(SearchAnswer& answer, HitOrder by, const NameCollation& collation) {
    if (answer.hits.size() < 2) return;
    struct Keyed {
        std::u16string text;
        SearchHit* hit;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(answer.hits.size());
    for (SearchHit& hit : answer.hits) keyed.push_back(Keyed{bytesToText(hit.path), &hit});
    // Stable: two folders may share a path ("a\b" and "a" with "b"); they keep the file's order.
    std::stable_sort(keyed.begin(), keyed.end(), [&](const Keyed& a, const Keyed& b) {
        if (by == HitOrder::ExactFirst && a.hit->exact != b.hit->exact) return a.hit->exact;
        return comparePaths(a.text, b.text, collation) < 0;
    });
    std::vector<SearchHit> hits;
    hits.reserve(keyed.size());
    for (const Keyed& k : keyed) hits.push_back(std::move(*k.hit));
    answer.hits = std::move(hits);
}

// A query's answer when it needs no index, else the needles the index is searched for (a needle
// is one).
struct Prepared {
    std::optional<SearchAnswer> answer;
    std::vector<std::string> needles;
};

Prepared prepare(const SearchQuery& query) {
    Prepared prepared;
    SearchAnswer answer;
    if (query.text.find(':') != std::string_view::npos) {
        answer.outcome = SearchOutcome::TypedPath;
        answer.typedPath = std::string(query.text);
        prepared.answer = std::move(answer);
        return prepared;
    }
    std::string key = searchKey(query.text);
    if (query.input == SearchInput::Words)
        prepared.needles = wordsOf(key);
    else if (!key.empty())
        prepared.needles.push_back(std::move(key));
    if (prepared.needles.empty()) {
        answer.outcome = SearchOutcome::Empty;
        prepared.answer = std::move(answer);
    }
    return prepared;
}

SearchAnswer scanned(const IndexView& index, const NameFilter* filter, const SearchQuery& query,
                     const std::vector<std::string>& needles) {
    if (std::any_of(needles.begin(), needles.end(), longerThanAnyKey)) return SearchAnswer{};
    if (needles.size() == 1)
        return ofScan(scanIndex(index, needles.front(), query.fullSearch, filter), query.input);
    const VanishedCheck vanished(index.data());
    SearchAnswer answer = ofWords(index, filter, needles, query.fullSearch);
    if (vanished()) throw IndexError::changedWhileRead();
    return answer;
}

}  // namespace

std::string searchKey(std::string_view text) { return lowerName(text); }

std::optional<SearchAnswer> answerWithoutIndex(const SearchQuery& query) {
    return prepare(query).answer;
}

SearchAnswer answerSearch(const IndexView& index, const NameFilter* filter,
                          const SearchQuery& query, const NameCollation& collation) {
    Prepared prepared = prepare(query);
    if (prepared.answer) return std::move(*prepared.answer);
    SearchAnswer answer = scanned(index, filter, query, prepared.needles);
    order(answer, query.order, collation);
    return answer;
}

SearchAnswer answerSearch(const MappedIndex& index, const SearchQuery& query,
                          const NameCollation& collation) {
    Prepared prepared = prepare(query);
    if (prepared.answer) return std::move(*prepared.answer);
    SearchAnswer answer =
        prepared.needles.size() == 1 && !longerThanAnyKey(prepared.needles.front())
            ? ofScan(scanIndex(index, prepared.needles.front(), query.fullSearch), query.input)
            : scanned(index.view(), index.filter(), query, prepared.needles);
    order(answer, query.order, collation);
    return answer;
}

std::string_view outcomeMessage(SearchOutcome outcome) {
    switch (outcome) {
        case SearchOutcome::Empty:
            return "You MUST specify a search string!";
        case SearchOutcome::NothingFound:
            return "Folder NOT found, sorry";
        case SearchOutcome::TooMany:
            return "To many folders found, try again!";
        default:
            return {};
    }
}

int exitCode(SearchOutcome outcome) {
    switch (outcome) {
        case SearchOutcome::NothingFound:
            return 1;
        case SearchOutcome::Empty:
            return 2;
        case SearchOutcome::TooMany:
            return 3;
        default:
            return 0;
    }
}

}  // namespace kavro
