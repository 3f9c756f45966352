/*
 * Cleans absolute paths, collects the folder of each drive letter and rewrites native paths into
 * drive form. DriveLines stores folders already cleaned, and toDrivePath relies on that because it
 * compares them with the native path byte by byte. The path passed in is not cleaned there, so it
 * should come in the same form.
 */
#include "drives/DriveLetters.h"

#include <vector>

namespace kavro::drives {

bool hasDrivePrefix(std::string_view path) {
    return path.size() >= 2 && path[1] == ':' && isDriveLetter(path[0]);
}

std::string cleanPath(std::string_view absolutePath) {
    std::vector<std::string_view> names;
    // Starts after the leading '/', which is assumed and not checked. "/a//b/../c/" drops the
    // empty names, lets ".." remove b, and gives "/a/c".
    for (std::size_t from = 1; from <= absolutePath.size();) {
        std::size_t to = absolutePath.find('/', from);
        if (to == std::string_view::npos) to = absolutePath.size();
        const std::string_view name = absolutePath.substr(from, to - from);
        from = to + 1;
        if (name.empty() || name == ".") continue;
        // A ".." already kept is not removed by the next one, so "/../../a" stays as it is.
        if (name == ".." && !names.empty() && names.back() != "..") {
            names.pop_back();
            continue;
        }
        names.push_back(name);
    }
    if (names.empty()) return "/";
    std::string path;
    for (const std::string_view name : names) {
        path.push_back('/');
        path.append(name);
    }
    return path;
}

std::string normalFolder(std::string_view folder) {
    if (!folder.empty() && folder[0] == '/') return cleanPath(folder);
    return std::string(folder);
}

void DriveLines::take(std::string_view key, std::string_view folder) {
    if (key.size() != 1 || !isDriveLetter(key[0])) return;
    const char letter = upperLetter(key[0]);
    // Reserved before the folder is looked at, so an empty line holds its letter while a later
    // line can still supply the folder.
    m_reserved.insert(letter);
    if (m_folders.count(letter) || folder.empty()) return;
    std::string normal = normalFolder(folder);
    m_folders[letter] = std::move(normal);
}

std::string toDrivePath(std::string_view nativePath, const Folders& folders) {
    if (nativePath.empty() || nativePath[0] != '/') return std::string(nativePath);
    char best = 0;
    std::size_t bestLength = 0;
    for (const auto& [letter, entry] : folders) {
        std::string_view folder = entry;
        if (folder.empty() || folder[0] != '/') continue;
        if (folder.back() == '/') folder.remove_suffix(1);  // "/" becomes "", the root
        // A folder boundary, not a string prefix: /home/meX does not lie under /home/me.
        const bool under = nativePath == folder || (nativePath.substr(0, folder.size()) == folder &&
                                                    nativePath[folder.size()] == '/');
        // The test for 0 lets in the root folder, whose length is 0 here. On equal lengths the
        // first letter in map order stays.
        if (under && (best == 0 || folder.size() > bestLength)) {
            best = letter;
            bestLength = folder.size();
        }
    }
    if (best == 0) return std::string(nativePath);
    std::string path{best, ':'};
    for (const char c : nativePath.substr(bestLength)) path.push_back(c == '/' ? '\\' : c);
    // Reached when the path is the mapped folder itself: with D on /home/me, "/home/me" gives
    // "D:\" and "/home/me/a" gives "D:\a".
    if (path.size() == 2) path.push_back('\\');
    return path;
}

}  // namespace kavro::drives
