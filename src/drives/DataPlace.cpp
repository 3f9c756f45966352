/*
 * Works out where the settings, the drive table and the index lie, starting from environment
 * variables. Each folder function builds on the one before it, and an empty string passes up
 * through them when no absolute base exists, so a relative path never results. The index is placed
 * either through a drive letter lookup or, for native paths, without the drive table.
 */
#include "drives/DataPlace.h"

#include <cstdlib>

#include "drives/DriveLetters.h"

namespace kavro::drives {

namespace {

// Unset, empty and relative values all give an empty string, so callers need one test to fall
// back.
std::string absoluteVariable(const char* name) {
    const char* value = std::getenv(name);
    return value && value[0] == '/' ? cleanPath(value) : std::string();
}

}  // namespace

std::string baseFolder(BaseFolder which) {
    const bool config = which == BaseFolder::Config;
    const std::string xdg = absoluteVariable(config ? "XDG_CONFIG_HOME" : "XDG_DATA_HOME");
    if (!xdg.empty()) return xdg;
    const std::string home = absoluteVariable("HOME");
    if (home.empty()) return {};
    // Cleaning matters when HOME is "/": "//.config" becomes "/.config".
    return cleanPath(home + (config ? "/.config" : "/.local/share"));
}

std::string kavroFolder(BaseFolder which) {
    const std::string base = baseFolder(which);
    return base.empty() ? std::string() : cleanPath(base + "/Kavro");
}

namespace {

std::string inSettingsFolder(const char* name) {
    const std::string folder = kavroFolder(BaseFolder::Config);
    return folder.empty() ? std::string() : folder + "/" + name;
}

}  // namespace

std::string settingsFile() { return inSettingsFolder("Kavro.ini"); }

std::string driveTableFile() { return inSettingsFolder("drives.ini"); }

std::optional<std::string> indexFileOf(std::string_view dataPath, const FolderOf& folderOf,
                                       const NameFold& fold) {
    std::string file(dataPath);
    file.append(kIndexFileName);
    return nativePath(file, folderOf, fold);
}

std::optional<std::string> indexFileWithoutTable(const std::optional<std::string>& storedDataPath) {
    if (storedDataPath) {
        if (storedDataPath->empty() || (*storedDataPath)[0] != '/') return std::nullopt;
        // No separator is added: "/data/" gives "/data/Kavro.dat", but "/data" would give
        // "/dataKavro.dat".
        return *storedDataPath + std::string(kIndexFileName);
    }
    const std::string data = kavroFolder(BaseFolder::Data);
    // In drive form a backslash inside a name looks like a separator.
    if (data.empty() || data.find('\\') != std::string::npos) return std::nullopt;
    return data + "/" + std::string(kIndexFileName);
}

IndexDrives indexFolders(const std::string& indexPath, const FileIdentity& index,
                         const std::function<IndexDrives()>& driveTable) {
    if (std::optional<IndexDrives> kept = IndexDrives::read(indexPath, index)) return *kept;
    return driveTable();
}

}  // namespace kavro::drives
