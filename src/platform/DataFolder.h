#pragma once

#include <QString>
#include <optional>

#include "drives/DataPlace.h"

namespace kavro {

class DriveTable;

// drives::baseFolder and drives::kavroFolder as text.
QString baseFolder(BaseFolder which);
QString kavroFolder(BaseFolder which);

// Creates folder and any missing parent with mode 0700: what Kavro keeps there (the index lists
// the names of folders inside private folders) is its user's only. Folders that exist keep their
// mode. False when folder does not exist afterwards.
bool makePrivateFolder(const QString& folder);

// The folder that stands for the Windows directory: $XDG_DATA_HOME/Kavro (~/.local/share/Kavro),
// created when needed (unless create is false), in drive form when it lies on a mapped drive,
// ending in a separator ("\" in drive form, "/" in native form). Empty when it cannot be created
// or there is no data base folder.
QString windowsDirectory(const DriveTable& drives, bool create = true);

// The DataPath in force when none is stored: the given Windows directory with its separator
// ("\" appended unless it ends in "\" or "/"), or "c:\" when there is none. A long directory is
// taken as it is: the index it names lies in the user's own data folder, whatever its length.
QString defaultDataPath(const QString& windowsDirectory);

// defaultDataPath of this user's windowsDirectory(drives, create): what the window and kavro-cli
// both use, so they find the same index file.
QString defaultDataPath(const DriveTable& drives, bool create = true);

// drives::indexFileOf through the drive table: DataPath + "Kavro.dat" in native form; none when
// the DataPath lies on a drive without a folder.
std::optional<QString> indexFileOf(const QString& dataPath, const DriveTable& drives);

}  // namespace kavro
