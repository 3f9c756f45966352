#pragma once

#include <string>
#include <vector>

namespace kavro {

class DriveTable;

// The folders the user works in, as the settings hold them now: the History's and the Permanent
// History's entries, each in native form through drives (an entry whose drive has no folder, an
// empty entry and the missing-value marker are left out). Where folders change, so where a
// watcher of the index looks first.
std::vector<std::string> workPlaces(const DriveTable& drives);

}  // namespace kavro
