#pragma once

#include <QString>

namespace kavro {

class DriveTable;

enum class BaseFolder { Config, Data };

// The user's base folder for settings or data: $XDG_CONFIG_HOME or $XDG_DATA_HOME when it holds an
// absolute path, else $HOME/.config or $HOME/.local/share. A relative value is ignored, as the
// XDG base directory rules say. Empty when HOME is not an absolute path either.
QString baseFolder(BaseFolder which);

// Kavro's folder in the base folder (~/.config/Kavro, ~/.local/share/Kavro); empty without one.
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

}  // namespace kavro
