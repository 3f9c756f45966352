#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace kavro::drives {

// The folder of a drive letter (given in either case); none when the letter has no folder.
using FolderOf = std::function<std::optional<std::string>(char letter)>;
// The case folding under which a typed name matches a name on disk (the search edit keeps its
// text in lower case). A program without one matches names exactly.
using NameFold = std::function<std::string(std::string_view name)>;

// C:\Data\Letters -> <folder of C>/Data/Letters; "C:Data" means "C:\Data"; "C:", "C:\" and "C:/"
// are the folder itself; a path without a drive (native already, or not a path that can be
// placed) passes unchanged. None when the letter has no folder. When the path with each
// backslash made a separator names nothing, but some of the backslashes are part of names on
// disk ("a\b" is a legal Linux name) or, with fold, the names were typed in another case than
// they have on disk, the path that exists: fewer names joined first, exact names before folded
// ones. When none exists either, the path with each backslash a separator.
std::optional<std::string> nativePath(std::string_view path, const FolderOf& folderOf,
                                      const NameFold& fold = {});

// Test seam: observer is called with every folder that nativePath reads to match names under
// fold ("" for the root). Production leaves it unset.
void setFolderReadObserver(std::function<void(const std::string&)> observer);

}  // namespace kavro::drives
