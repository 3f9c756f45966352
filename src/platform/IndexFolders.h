#pragma once

#include <functional>
#include <string>

#include "index/FileIdentity.h"
#include "index/IndexDrives.h"

namespace kavro {

class DriveTable;

// The folders of a drive table's letters, for placing an index's folders.
IndexDrives foldersOf(const DriveTable& drives);

// The folders the index at indexPath (with that identity) was built from: the table the build
// kept beside it, or, for an index of an older build that kept none, driveTable()'s, which is
// asked only then. Throws IndexError as IndexDrives::read does.
IndexDrives indexFolders(const std::string& indexPath, const FileIdentity& index,
                         const std::function<const DriveTable&()>& driveTable);

}  // namespace kavro
