#pragma once

#include <cstddef>
#include <cstdint>

namespace kavro {

struct LowerCasePair {
    uint32_t from;
    uint32_t to;
};

// Code points above ASCII whose simple lower case differs, sorted by from.
extern const LowerCasePair kLowerCaseTable[];
extern const std::size_t kLowerCaseTableSize;

}  // namespace kavro
