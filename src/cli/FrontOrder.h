#pragma once

#include <string>

namespace kavro {

// The result list's order when the collation is the C locale's and every path is ASCII: one
// component at a time ("\\" and "/" end one), without regard to case, a folder before its
// sub-folders, then the exact text. Other locales order by their collation, which only the full
// program has.

// Whether the collation in force (LC_ALL, else LC_COLLATE, else LANG) is the C locale's.
bool cCollation();

// a before b, for ASCII paths in the C locale.
bool cPathBefore(const std::string& a, const std::string& b);

}  // namespace kavro
