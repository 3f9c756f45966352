/*
 * Turns a needle into the code and paths of a ScanOutcome. Both scanIndex forms collect hits in a
 * HitList, through the name filter when it can answer and otherwise over the whole index;
 * outcomeOf then narrows them and builds the paths. The check for a file cut short comes last,
 * because building paths reads the mapping too.
 */
#include "IndexSearch.h"

#include "FileMapping.h"
#include "IndexError.h"
#include "NameScan.h"

namespace kavro {

namespace {

// The outcome of the hits found in index.
ScanOutcome outcomeOf(const IndexView& index, HitList& hits, bool fullSearch) {
    ScanOutcome outcome;
    // A stopped scan holds only part of the hits, so no paths are given.
    if (hits.stopped) {
        outcome.code = kTooMany;
        return outcome;
    }
    std::size_t count = hits.count;
    bool exact = false;
    for (std::size_t i = 0; i < count; ++i) exact = exact || hits.exact[i];

    // Exact hits move to the front in place and keep their order: with hits at 40, 90 and 200 and
    // only 90 exact, kept ends at 1 and the code becomes kFoundOne.
    if (exact && count > 1 && !fullSearch) {
        std::size_t kept = 0;
        for (std::size_t i = 0; i < count; ++i)
            if (hits.exact[i]) {
                hits.positions[kept] = hits.positions[i];
                hits.exact[kept++] = true;
            }
        count = kept;
    }
    if (count == 0) {
        outcome.code = kNothingFound;
        return outcome;
    }
    outcome.code = (count == 1 && !fullSearch) ? kFoundOne : kListed;
    outcome.paths.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        outcome.paths.push_back(index.folderPath(hits.positions[i]));
        outcome.positions.push_back(hits.positions[i]);
        outcome.exact.push_back(hits.exact[i]);
    }
    return outcome;
}

ScanOutcome scan(const IndexView& index, std::string_view needle, bool fullSearch,
                 const NameFilter* filter) {
    HitList hits;
    if (!filter || !filter->findHits(index, needle, hits)) findHits(index, needle, hits);
    return outcomeOf(index, hits, fullSearch);
}

}  // namespace

ScanOutcome scanIndex(const IndexView& index, std::string_view needle, bool fullSearch,
                      const NameFilter* filter) {
    const VanishedCheck vanished(index.data());
    ScanOutcome outcome = scan(index, needle, fullSearch, filter);
    if (vanished()) throw IndexError::changedWhileRead();
    return outcome;
}

ScanOutcome scanIndex(const MappedIndex& index, std::string_view needle, bool fullSearch) {
    const IndexView view = index.view();
    const VanishedCheck vanished(view.data());
    HitList hits;
    const NameFilter* filter = index.filter();
    const auto read = [&index](std::size_t offset, unsigned char* out, std::size_t size) {
        return index.read(offset, out, size);
    };
    // findHitsReading fills hits only when it succeeds, so after a false the full scan starts from
    // an empty list.
    if (!filter || !filter->findHitsReading(read, needle, hits)) findHits(view, needle, hits);
    ScanOutcome outcome = outcomeOf(view, hits, fullSearch);
    if (vanished()) throw IndexError::changedWhileRead();
    return outcome;
}

}  // namespace kavro
