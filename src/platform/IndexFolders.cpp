/*
 * Hands the drive table to the folder lookup as a callback, so the table is fetched only if that
 * lookup calls for it.
 */
#include "platform/IndexFolders.h"

#include "drives/DataPlace.h"
#include "platform/DriveTable.h"

namespace kavro {

IndexDrives foldersOf(const DriveTable& drives) { return IndexDrives(drives.folders()); }

IndexDrives indexFolders(const std::string& indexPath, const FileIdentity& index,
                         const std::function<const DriveTable&()>& driveTable) {
    return drives::indexFolders(indexPath, index, [&] { return foldersOf(driveTable()); });
}

}  // namespace kavro
