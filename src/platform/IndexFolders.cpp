#include "platform/IndexFolders.h"

#include "platform/DriveTable.h"
#include "platform/PathCodec.h"

namespace kavro {

IndexDrives foldersOf(const DriveTable& drives) {
    IndexDrives::Folders folders;
    for (const DriveEntry& entry : drives.entries())
        folders[entry.letter.toLatin1()] = toNativeBytes(entry.folder).toStdString();
    return IndexDrives(std::move(folders));
}

IndexDrives indexFolders(const std::string& indexPath, const FileIdentity& index,
                         const std::function<const DriveTable&()>& driveTable) {
    if (std::optional<IndexDrives> kept = IndexDrives::read(indexPath, index)) return *kept;
    return foldersOf(driveTable());
}

}  // namespace kavro
