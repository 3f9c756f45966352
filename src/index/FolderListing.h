#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kavro {

class ExcludeRules;

// The getdents64 buffer size of a walking thread.
inline constexpr std::size_t kDirentBufferBytes = 64 * 1024;
// The fewest descriptors one walking thread can work with: its first folder, the folder being
// listed and the sub-folder being opened.
inline constexpr std::size_t kMinFoldersPerWalk = 3;
// The most descriptors one walking thread holds, however high the limit; deeper chains close and
// reopen ancestors.
inline constexpr std::size_t kMaxFoldersPerWalk = 256;

// Reads the folder open as fd to its end with getdents64 (buffer is the reusable read buffer)
// and appends the name of every sub-folder to names as a length byte followed by the name, in
// the order the enumeration delivers them. Entries that are not folders and every name that
// begins with a full stop (., .. and dot-named folders with their subtrees) are left out; where
// the filesystem does not report an entry's type it is asked for with fstatat, without following
// symbolic links. Returns how many names were appended. broke is set when the folder could not
// be read to its end for a reason that concerns this folder only; what was listed before stays.
// Throws IndexError for any other failure (isUnreadableFolderError). With exclude, the folder
// (device dev, inode ino) lists nothing when it is excluded itself, and its excluded sub-folders
// are left out.
std::size_t appendSubFolderNames(int fd, std::vector<char>& buffer, std::string& names, bool& broke,
                                 const ExcludeRules* exclude = nullptr, dev_t dev = 0,
                                 ino_t ino = 0);

// Opens sub-folder name of the folder open as parentFd again, for a walk that closed it to stay
// within its descriptor budget; the descriptor, or -errno. -ENOENT when another device or inode
// took the listed folder's place meanwhile.
int reopenSubFolder(int parentFd, const std::string& name, dev_t dev, ino_t ino);

// Opens the folder at relative (names joined by '/') below the folder open as rootFd, through no
// symbolic link and onto no other filesystem, when it is still the folder of device dev and
// inode ino; the descriptor, or -errno (-ENOENT when another folder took its place).
int openFolderBelow(int rootFd, const std::string& relative, dev_t dev, ino_t ino);

// Another descriptor of the folder open as fd, or -errno.
int duplicateFolder(int fd);

// Counts a folder in unreadable when err means that it cannot be read (isUnreadableFolderError);
// throws IndexError for any other error, which ends the walk.
void countUnreadableFolder(int err, uint64_t& unreadable);

// How many descriptors the walks of one build may hold together: half of what the open-file
// limit (raised to its hard maximum) leaves free now, so the rest of the process keeps room.
std::size_t folderDescriptorBudget();

// A walking thread's stack of open folders. Frame has fd (a UniqueFd, none when closed), dev, ino
// and ownName (the offset of its name in the walk's name list, read with nameAt). Frame 0 is never
// closed.

// Closes open frames, shallowest first, skipping frame 0 and keep, until fewer than budget
// descriptors are open, so that one more can be opened.
template <class Frame>
void makeRoomForFolder(std::vector<Frame>& stack, std::size_t& openCount, std::size_t budget,
                       std::size_t keep) {
    for (std::size_t i = 1; openCount >= budget && i < stack.size(); ++i) {
        if (i == keep || !stack[i].fd.valid()) continue;
        stack[i].fd.reset();
        --openCount;
    }
}

// Opens frame index again when it was closed: from its nearest open ancestor down, one level at
// a time, making room before each step, so the walk never holds more than budget descriptors.
// Returns 0 or the errno of the level that could not be opened.
template <class Frame, class NameAt>
int reopenFolder(std::vector<Frame>& stack, std::size_t index, std::size_t& openCount,
                 std::size_t budget, const NameAt& nameAt) {
    if (stack[index].fd.valid()) return 0;
    std::size_t from = index;
    while (!stack[from].fd.valid()) --from;
    for (std::size_t i = from + 1; i <= index; ++i) {
        makeRoomForFolder(stack, openCount, budget, i - 1);
        Frame& f = stack[i];
        const int fd =
            reopenSubFolder(stack[i - 1].fd.get(), std::string(nameAt(f.ownName)), f.dev, f.ino);
        if (fd < 0) return -fd;
        f.fd.reset(fd);
        ++openCount;
    }
    return 0;
}

}  // namespace kavro
