#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "IndexView.h"
#include "MappedIndex.h"
#include "NameFilter.h"

namespace kavro {

// What a scan reports.
enum SearchCode : uint16_t {
    kFoundOne = 100,  // exactly one folder, to be opened at once
    kNothingFound = 101,
    kTooMany = 103,  // the 100th hit stopped the scan
    kListed = 104,   // hits to be listed
};

struct ScanOutcome {
    uint16_t code = kNothingFound;   // kFoundOne, kNothingFound, kTooMany or kListed
    std::vector<std::string> paths;  // full drive-form paths in file order (kFoundOne: one path)
    std::vector<std::size_t> positions;  // each path's record, for its native path
    std::vector<bool> exact;             // each path's name key is the needle
};

// Scans the whole index for records whose name key contains needle (already lower-cased), stops
// at the 100th hit, narrows to exact name matches unless fullSearch, and builds the paths of
// the remaining hits. With the index's name filter only the parts that may match are read.
// Throws IndexError::changedWhileRead when the mapped file has been cut short under its mapping
// (FileMapping): the answer would not be the file's.
ScanOutcome scanIndex(const IndexView& index, std::string_view needle, bool fullSearch,
                      const NameFilter* filter = nullptr);
// The same for a mapped index and its filter, for a search that maps the index for itself: the
// blocks the filter passes are read from the file (NameFilter::findHitsReading), which costs
// less than faulting them in; the mapping is touched only for the hits' folder chains.
ScanOutcome scanIndex(const MappedIndex& index, std::string_view needle, bool fullSearch);

}  // namespace kavro
