#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace kavro {

class BuildProgress;
class ExcludeRules;
class RecordWriter;

struct WalkStats {
    uint64_t folders = 0;     // records written below the root
    uint64_t unreadable = 0;  // folders recorded whose contents could not be read
};

// Writes the records of every folder below one drive's root, depth-first pre-order in the order
// the directory enumeration delivers the entries: a folder's record, then its subtree, then its
// next sibling. Folders whose names begin with a full stop are left out with everything below
// them; symbolic links are never followed; a folder on another filesystem is recorded but not
// entered. The walk keeps an explicit stack, so the folder depth does not touch the call stack,
// and it holds no more directories open than the descriptor budget allows, reopening an ancestor
// when it returns to one that had to be closed. A folder that cannot be read is recorded and its
// contents skipped; any other failure (out of descriptors or memory, an input/output error)
// throws IndexError.
class DriveWalker final {
  public:
    using OpenFolder = std::function<int(int dirFd, const char* name)>;

    // exclude: folders left out besides the dot-named ones; nullptr leaves out nothing more.
    DriveWalker(RecordWriter& writer, BuildProgress* progress, OpenFolder openFolder,
                const ExcludeRules* exclude = nullptr);
    ~DriveWalker();
    DriveWalker(const DriveWalker&) = delete;
    DriveWalker& operator=(const DriveWalker&) = delete;

    // Takes ownership of rootFd (an open directory); rootName is the drive-form root (C:\).
    WalkStats walk(int rootFd, int32_t rootPosition, const std::string& rootName);

  private:
    struct Frame {
        int fd = -1;
        dev_t dev = 0;
        ino_t ino = 0;
        int32_t position = -1;
        std::size_t namesBegin = 0;  // this folder's sub-folder names in m_names
        std::size_t cursor = 0;
        std::size_t ownName = 0;  // offset of this folder's own name in its parent's list
        std::size_t pathLength = 0;
    };

    void listFolder(Frame& frame);
    // Counts a folder whose contents cannot be read, or throws IndexError for an error that ends
    // the walk (isUnreadableFolderError).
    void countUnreadable(int err);
    void closeAll();
    std::string_view nameAt(std::size_t offset) const;
    void reportProgress(const Frame& frame);

    RecordWriter& m_writer;
    BuildProgress* m_progress;
    OpenFolder m_openFolder;
    const ExcludeRules* m_exclude;
    std::vector<Frame> m_stack;
    std::string m_names;  // length byte + name, per listed sub-folder, frame after frame
    std::string m_path;   // drive-form path of the deepest frame
    std::vector<char> m_dirents;
    std::size_t m_openCount = 0;
    std::size_t m_budget = 0;  // descriptors the walk may hold
    uint64_t m_sinceReport = 0;
    WalkStats m_stats;
};

}  // namespace kavro
