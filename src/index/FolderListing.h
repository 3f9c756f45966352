#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>
#include <vector>

namespace kavro {

class ExcludeRules;

// The getdents64 buffer size of the walkers.
inline constexpr std::size_t kDirentBufferBytes = 64 * 1024;

// Reads the folder open as fd to its end with getdents64 (buffer is the reusable read buffer)
// and appends the name of every sub-folder to names as a length byte followed by the name, in
// the order the enumeration delivers them. Entries that are not folders and every name that
// begins with a full stop (., .. and dot-named folders with their subtrees) are left out; where
// the filesystem does not report an entry's type it is asked for with fstatat, without following
// symbolic links. Returns how many names were appended. broke is set when the folder could not
// be read to its end; what was listed before stays. With exclude, the folder (device dev, inode
// ino) lists nothing when it is excluded itself, and its excluded sub-folders are left out.
std::size_t appendSubFolderNames(int fd, std::vector<char>& buffer, std::string& names, bool& broke,
                                 const ExcludeRules* exclude = nullptr, dev_t dev = 0,
                                 ino_t ino = 0);

// Opens sub-folder name of the folder open as parentFd again, for a walk that closed it to stay
// within the descriptor limit; the descriptor, or -1 when it cannot be opened or is no longer the
// folder that was listed (another device or inode took its place meanwhile).
int reopenSubFolder(int parentFd, const std::string& name, dev_t dev, ino_t ino);

}  // namespace kavro
