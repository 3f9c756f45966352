#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kavro {

class IndexView;
class MappedIndex;
class NameFilter;
class NameCollation;

// How the typed text is searched for: as it stands (the search edit, the command line), or as
// words that must all occur in a folder's name, in any order (the desktop's search).
enum class SearchInput { Needle, Words };

// The order the hits are shown in: the result list's (PathOrder), or names equal to the whole
// text first and then the list's (the desktop's best first).
enum class HitOrder { Paths, ExactFirst };

struct SearchQuery {
    std::string_view text;  // as typed, in folder-name bytes
    bool fullSearch = false;
    SearchInput input = SearchInput::Needle;
    HitOrder order = HitOrder::Paths;
};

enum class SearchOutcome {
    Empty,         // nothing to search for
    TypedPath,     // a text with a colon: a path, opened or printed as it stands, no search
    OpenAtOnce,    // exactly one folder, to be opened at once
    Listed,        // folders to be listed
    NothingFound,  // no folder
    TooMany,       // the scan stopped at its hit limit
};

struct SearchHit {
    std::string path;      // the folder's drive-form path
    std::size_t position;  // its record, for its native path
    bool exact = false;    // its name key is the whole (lower-cased) text
};

struct SearchAnswer {
    SearchOutcome outcome = SearchOutcome::NothingFound;
    std::string typedPath;        // TypedPath: the text as typed
    std::vector<SearchHit> hits;  // OpenAtOnce and Listed: the folders, in the order asked for
};

// The text's name key: the one lower-casing of names and typed text.
std::string searchKey(std::string_view text);

// The answer that needs no index, Empty or TypedPath; none when the index is to be searched.
std::optional<SearchAnswer> answerWithoutIndex(const SearchQuery& query);

// The whole answer from the index. A needle is looked for in every name key; of words, each must
// occur in a name key (each word once, at most kMaxWords of them). The 100th hit stops the scan
// (TooMany); unless fullSearch, names equal to the text hide the others, and one folder found is
// opened at once (a needle only: words always list). The hits are ordered by the collation (the
// walk of comparePaths), which may throw to say it cannot decide. Throws IndexError when the
// index changed under its mapping.
SearchAnswer answerSearch(const IndexView& index, const NameFilter* filter,
                          const SearchQuery& query, const NameCollation& collation);
// The same for an index mapped for this search alone, whose blocks are read rather than faulted
// in (scanIndex of a MappedIndex).
SearchAnswer answerSearch(const MappedIndex& index, const SearchQuery& query,
                          const NameCollation& collation);

// At most this many distinct words are searched for; the rest would narrow nothing.
inline constexpr std::size_t kMaxWords = 8;

// What every front end says of an outcome that shows no folder; empty for the others.
std::string_view outcomeMessage(SearchOutcome outcome);
// The command line's exit status of an outcome: 0 found (or a path), 1 nothing, 2 no text, 3 too
// many.
int exitCode(SearchOutcome outcome);

}  // namespace kavro
