#pragma once

#include <cstddef>
#include <string_view>

#include "IndexView.h"

namespace kavro {

// How findHits looks for candidates. Every method finds the same hits; Plain lower-cases every
// name, the vector methods skip the records that cannot match. Best picks the fastest vector
// method the processor has.
enum class ScanMethod { Plain, Portable, Sse2, Avx2, Best };

// Whether this build and this processor can run the method (Plain, Portable and Best always).
bool scanMethodAvailable(ScanMethod method);

struct HitList {
    static constexpr std::size_t kLimit = 100;
    std::size_t positions[kLimit];  // record positions, in file order
    bool exact[kLimit];             // the record's name key equals the needle
    std::size_t count = 0;
    bool stopped = false;  // the kLimit-th hit ended the scan
};

// The bytes a scan looks at: the records from the one at begin (a record's position) to the
// first at or after end.
struct ScanRange {
    std::size_t begin = 0;
    std::size_t end = 0;
};

// The plain method: every name lower-cased and searched. What every other method must agree with.
void plainFindHits(const IndexView& index, std::string_view needle, HitList& hits);

// The records from the start of the index up to its end mark whose name key (lowerName) contains
// needle, stopping at the 100th.
void findHits(const IndexView& index, std::string_view needle, HitList& hits,
              ScanMethod method = ScanMethod::Best);

// Adds to hits the records of range whose name key contains needle, up to the 100th hit in all;
// an end mark in the range ends it. Does nothing once hits has stopped.
void findHitsInRange(const IndexView& index, std::string_view needle, HitList& hits,
                     ScanRange range, ScanMethod method = ScanMethod::Best);
// findHitsInRange over count ranges in turn (in file order), the needle looked at once.
void findHitsInRanges(const IndexView& index, std::string_view needle, HitList& hits,
                      const ScanRange* ranges, std::size_t count,
                      ScanMethod method = ScanMethod::Best);

}  // namespace kavro
