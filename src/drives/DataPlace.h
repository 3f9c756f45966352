#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "drives/NativePath.h"
#include "index/FileIdentity.h"
#include "index/IndexDrives.h"

namespace kavro {

enum class BaseFolder { Config, Data };

namespace drives {

// The user's base folder for settings or data: $XDG_CONFIG_HOME or $XDG_DATA_HOME when it holds
// an absolute path, else $HOME/.config or $HOME/.local/share, cleaned (cleanPath). A relative
// value is ignored, as the XDG base directory rules say. Empty when HOME is not an absolute path
// either.
std::string baseFolder(BaseFolder which);

// Kavro's folder in the base folder (~/.config/Kavro, ~/.local/share/Kavro); empty without one.
std::string kavroFolder(BaseFolder which);

// The settings file and the drive table in the settings folder; empty without one.
std::string settingsFile();
std::string driveTableFile();

// The index file's name in the data folder (the DataPath setting).
inline constexpr std::string_view kIndexFileName = "Kavro.dat";

// The index file of a DataPath (which ends in a separator): DataPath + "Kavro.dat" in native
// form (nativePath). None when the DataPath lies on a drive without a folder.
std::optional<std::string> indexFileOf(std::string_view dataPath, const FolderOf& folderOf,
                                       const NameFold& fold = {});

// The index file as far as it can be placed without the drive table: a stored DataPath of this
// system (a native absolute path) gives its Kavro.dat; with none stored, the data folder's
// Kavro.dat when the data folder's path holds no backslash (in drive form and back it is the
// same file). None when only the drive table can place it.
std::optional<std::string> indexFileWithoutTable(const std::optional<std::string>& storedDataPath);

// The folders the index at indexPath (with that identity) was built from: the table the build
// kept beside it, or, for an index of an older build that kept none, driveTable()'s, which is
// asked only then. Throws IndexError as IndexDrives::read does.
IndexDrives indexFolders(const std::string& indexPath, const FileIdentity& index,
                         const std::function<IndexDrives()>& driveTable);

}  // namespace drives
}  // namespace kavro
