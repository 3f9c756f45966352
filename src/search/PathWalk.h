#pragma once

#include <string_view>

namespace kavro {

// How two folder names (path components, UTF-16 text without a separator) compare: negative,
// zero or positive as a sorts before, with or after b. The collation ignores case; it may throw
// when it cannot decide.
class NameCollation {
  public:
    virtual int compareNames(std::u16string_view a, std::u16string_view b) const = 0;

  protected:
    ~NameCollation() = default;
};

// The order in which folder paths are listed: one component at a time ("\" and "/" end one),
// each compared by the collation, so that a folder's sub-folders follow it directly (C:\Temp,
// C:\Temp\a, C:\Temp2); paths the collation finds equal (they differ only in case, say) fall
// back to their exact text, so every two different paths have a fixed order. Negative, zero or
// positive as a sorts before, with or after b.
int comparePaths(std::u16string_view a, std::u16string_view b, const NameCollation& collation);

}  // namespace kavro
