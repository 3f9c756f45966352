#include "IndexSearch.h"

#include "FileMapping.h"
#include "IndexError.h"
#include "NameScan.h"

namespace kavro {

namespace {

ScanOutcome scan(const IndexView& index, std::string_view needle, bool fullSearch,
                 const NameFilter* filter) {
    ScanOutcome outcome;
    HitList hits;
    if (!filter || !filter->findHits(index, needle, hits)) findHits(index, needle, hits);
    if (hits.stopped) {
        outcome.code = kTooMany;
        return outcome;
    }
    std::size_t count = hits.count;
    bool exact = false;
    for (std::size_t i = 0; i < count; ++i) exact = exact || hits.exact[i];

    if (exact && count > 1 && !fullSearch) {
        std::size_t kept = 0;
        for (std::size_t i = 0; i < count; ++i)
            if (hits.exact[i]) hits.positions[kept++] = hits.positions[i];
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
    }
    return outcome;
}

}  // namespace

ScanOutcome scanIndex(const IndexView& index, std::string_view needle, bool fullSearch,
                      const NameFilter* filter) {
    const VanishedCheck vanished(index.data());
    ScanOutcome outcome = scan(index, needle, fullSearch, filter);
    if (vanished()) throw IndexError::changedWhileRead();
    return outcome;
}

}  // namespace kavro
