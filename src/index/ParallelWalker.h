#pragma once

#include <cstdint>
#include <functional>
#include <string>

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
// entered. A folder that cannot be read is recorded and its contents skipped.
//
// One thread or many write the same bytes. Each thread walks depth-first on an explicit stack
// (the folder depth does not touch the call stack) and records its part of the tree in a private
// segment whose parent links are relative to the segment; when another thread is idle, it hands
// over the later half of the shallowest folder that still has unvisited sub-folders, as a new
// segment placed right after its own. Segments are rebased and written in order as soon as all
// earlier ones are complete; the parts that wait for an earlier one are held in memory or in a
// spill file (spillBeside). With one thread there is one segment, written out as it grows.
// The threads it starts take descriptor tables of their own (copies of the process's as the walk
// starts), so that opening and closing folders does not make them wait for each other; a handed
// over folder is opened again by its path below the root and its device and inode.
class ParallelWalker final {
  public:
    // Opens sub-folder name of the folder open as dirFd; a descriptor or -errno.
    using OpenFolder = std::function<int(int dirFd, const char* name)>;

    // openFolder: nullptr for the production opener. exclude: folders left out besides the
    // dot-named ones; nullptr leaves out nothing more.
    ParallelWalker(RecordWriter& writer, BuildProgress* progress, OpenFolder openFolder,
                   unsigned threads, const ExcludeRules* exclude = nullptr);
    ParallelWalker(const ParallelWalker&) = delete;
    ParallelWalker& operator=(const ParallelWalker&) = delete;

    // Takes ownership of rootFd (an open directory); rootName is the drive-form root (C:\).
    // Throws IndexError when the output fails or a folder fails for a reason other than that it
    // cannot be read (isUnreadableFolderError: out of descriptors or memory, an input/output
    // error); no thread is left running then. The threads, and the folders each holds open, are
    // fewer when the descriptor budget is low (never fewer than kMinFoldersPerWalk per thread,
    // never more than kMaxFoldersPerWalk); deeper chains close and reopen ancestors.
    WalkStats walk(int rootFd, int32_t rootPosition, const std::string& rootName);

    // The records of the parts that wait for an earlier one go to a nameless file in the folder
    // of indexPath (where the filesystem makes such files), in pieces of pieceBytes (0: the
    // walk's own size), instead of staying in memory: the walk then holds about one piece per
    // thread, however the work is split.
    void spillBeside(const std::string& indexPath, std::size_t pieceBytes = 0);

  private:
    RecordWriter& m_writer;
    BuildProgress* m_progress;
    OpenFolder m_openFolder;
    unsigned m_threads;
    const ExcludeRules* m_exclude;
    std::string m_spillFolder;  // empty: no spill file
    std::size_t m_pieceBytes = 0;
};

}  // namespace kavro
