#pragma once

#include <stdexcept>
#include <string>

namespace kavro {

// The result list's order in the C locale, for the front program: one component at a time ("\"
// and "/" end one), without regard to case, a folder before its sub-folders, then the exact text.
// Other locales order by their collation, which only the full program has.

// Whether the collation in force (LC_ALL, else LC_COLLATE, else LANG) is the C locale's.
bool cCollation();

// Thrown when the order of two paths turns on letters outside ASCII that differ: their case
// folding decides, which only the full program knows.
struct UndecidedOrder : std::runtime_error {
    UndecidedOrder() : std::runtime_error("undecided order") {}
};

// a before b, for folder-name bytes in drive form, in the C locale; throws UndecidedOrder.
bool cPathBefore(const std::string& a, const std::string& b);

}  // namespace kavro
