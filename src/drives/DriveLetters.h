#pragma once

#include <map>
#include <set>
#include <string>
#include <string_view>

namespace kavro::drives {

// A to Z in either case; ASCII only: some other letters (dotless i, long s) upper-case to A-Z.
constexpr bool isDriveLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
// The upper case of a drive letter.
constexpr char upperLetter(char c) { return static_cast<char>(c & ~0x20); }

// "C:" (either case) at the start of path: a path in drive form.
bool hasDrivePrefix(std::string_view path);

// An absolute path with no empty or "." names, each ".." taken with the name before it (a ".."
// at the root stays), and no trailing '/' but the root's; the form the programs keep folders in.
std::string cleanPath(std::string_view absolutePath);

// A folder as the drive table keeps it: an absolute one cleaned (so "/home/me/" and "/home/me"
// are one folder), any other as it stands.
std::string normalFolder(std::string_view folder);

using Folders = std::map<char, std::string>;  // upper-case letter -> folder

// The [Drives] lines of a drive table, taken in the order the settings store lists them ("H"
// before "h"). A key of one letter, either case, gives that letter the line's folder; the first
// line of a letter with a folder counts. Every letter line, even one without a folder, keeps its
// letter from a newly seen mount. Any other line maps nothing.
class DriveLines final {
  public:
    void take(std::string_view key, std::string_view folder);
    const Folders& folders() const { return m_folders; }
    bool reserves(char letter) const { return m_reserved.count(upperLetter(letter)) > 0; }

  private:
    Folders m_folders;
    std::set<char> m_reserved;
};

// A native absolute path in drive form when it lies under a mapped absolute folder (the longest
// match, at a folder boundary); any other path as it stands.
std::string toDrivePath(std::string_view nativePath, const Folders& folders);

}  // namespace kavro::drives
