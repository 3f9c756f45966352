#include "IndexSearch.h"

#include "NameKey.h"

namespace kavro {

namespace {
constexpr std::size_t kHitLimit = 100;
}

ScanOutcome scanIndex(const IndexView& index, std::string_view needle, bool fullSearch) {
    ScanOutcome outcome;
    std::size_t hits[kHitLimit];
    bool exactHit[kHitLimit];
    std::size_t count = 0;
    bool exact = false;
    std::string key;

    std::size_t pos = 0;
    int32_t parent = -1;
    std::string_view name;
    std::size_t next = 0;
    // The end mark (a head cut short, or an empty name) ends the scan.
    while (index.recordAt(pos, parent, name, next) && !name.empty()) {
        key.clear();
        appendLowerName(key, name);
        if (key.find(needle) != std::string::npos) {
            exactHit[count] = key == needle;
            exact = exact || exactHit[count];
            hits[count++] = pos;
            if (count == kHitLimit) {
                outcome.code = kTooMany;
                return outcome;
            }
        }
        pos = next;
    }

    if (exact && count > 1 && !fullSearch) {
        std::size_t kept = 0;
        for (std::size_t i = 0; i < count; ++i)
            if (exactHit[i]) hits[kept++] = hits[i];
        count = kept;
    }
    if (count == 0) {
        outcome.code = kNothingFound;
        return outcome;
    }
    outcome.code = (count == 1 && !fullSearch) ? kFoundOne : kListed;
    outcome.paths.reserve(count);
    for (std::size_t i = 0; i < count; ++i) outcome.paths.push_back(index.folderPath(hits[i]));
    return outcome;
}

}  // namespace kavro
