#pragma once

#include <sys/types.h>

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace kavro {

// The folders a build leaves out besides the dot-named ones: by name (exact or with wildcards)
// and by place (the folder's device and inode). A left-out folder is neither recorded nor
// entered, like a dot-named one; a drive root that is left out keeps its root record and loses
// its contents. Filled before the build and only read during it, from any number of threads.
class ExcludeRules final {
  public:
    // A folder name, matched without regard to case as the search matches (lowerName on both
    // sides); * stands for any run of characters, ? for one character. An empty name adds
    // nothing. Throws IndexError when the name holds a '/': that is a path, not a name.
    void addName(std::string_view pattern);

    // A native absolute folder. It is identified by device and inode, so a symbolic link or a
    // bind mount in the path leads to the folder itself. Returns false and adds nothing when the
    // path does not exist or cannot be reached (then no walk reaches it either). Throws IndexError
    // when the path is not absolute or not a folder, or cannot be examined for another reason.
    bool addPath(const std::string& path);

    // The rules of these names and paths; the paths that addPath found missing are appended to
    // missing when given. Throws IndexError as addName and addPath do.
    static ExcludeRules fromLists(const std::vector<std::string>& names,
                                  const std::vector<std::string>& paths,
                                  std::vector<std::string>* missing = nullptr);

    bool empty() const;

    // The checks of a folder listing. excludesFolder and holdsExcludedFolder are asked once per
    // listed folder, excludesEntry once per sub-folder it lists.
    bool excludesFolder(dev_t dev, ino_t ino) const;
    // Whether the folder is the parent of an excluded folder; its sub-folders are then examined
    // with a stat each, which also finds an excluded folder mounted there.
    bool holdsExcludedFolder(dev_t dev, ino_t ino) const;
    // Sub-folder name (length bytes) of the folder open as dirFd; entryInode is the inode the
    // listing reported for it. statAll: the result of holdsExcludedFolder for that folder.
    bool excludesEntry(int dirFd, const char* name, std::size_t length, ino_t entryInode,
                       bool statAll) const;
    bool excludesName(std::string_view name) const;

  private:
    struct FolderId {
        dev_t dev;
        ino_t ino;
        bool operator==(const FolderId&) const = default;
    };
    struct FolderIdHash {
        std::size_t operator()(const FolderId& id) const noexcept;
    };
    // A wildcard pattern, lower-cased and cut at every '*'.
    struct Pattern {
        std::vector<std::string> pieces;  // the texts between the stars; '?' is one character
        // Per piece: ASCII without '?', so a plain byte search finds it (an ASCII byte always
        // begins a character of the name).
        std::vector<bool> plain;
    };

    // Lets the set of names be asked with a string_view, without a copy per folder.
    struct NameHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view name) const noexcept {
            return std::hash<std::string_view>()(name);
        }
    };

    static bool matches(const Pattern& pattern, std::string_view name);

    std::unordered_set<std::string, NameHash, std::equal_to<>> m_exactNames;  // lower-cased
    std::vector<Pattern> m_patterns;
    std::unordered_set<FolderId, FolderIdHash> m_folders;
    std::unordered_set<FolderId, FolderIdHash> m_parents;
    // The inodes of m_folders: a cheap first test before a sub-folder is examined with a stat.
    std::unordered_set<ino_t> m_inodes;
};

}  // namespace kavro
