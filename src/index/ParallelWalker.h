#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "DriveWalker.h"

namespace kavro {

class BuildProgress;
class ExcludeRules;
class RecordWriter;

// Writes exactly the records DriveWalker writes, in the same order, with several threads reading
// folders at once. Any thread reads any folder. Each thread walks depth-first on its own stack
// and records its part of the tree in a private segment whose parent links are relative to the
// segment; when another thread is idle, it hands over the later half of the shallowest folder
// that still has unvisited sub-folders, as a new segment placed right after its own. Segments
// are rebased and written in order as soon as all earlier ones are complete, so only the parts
// that wait for an earlier one are held in memory.
class ParallelWalker final {
  public:
    using OpenFolder = DriveWalker::OpenFolder;

    ParallelWalker(RecordWriter& writer, BuildProgress* progress, OpenFolder openFolder,
                   unsigned threads, const ExcludeRules* exclude = nullptr);
    ParallelWalker(const ParallelWalker&) = delete;
    ParallelWalker& operator=(const ParallelWalker&) = delete;

    // Takes ownership of rootFd (an open directory); rootName is the drive-form root (C:\).
    // Throws IndexError when the output fails or a folder fails for a reason other than that it
    // cannot be read (DriveWalker); no thread is left running then. The threads, and the folders
    // each holds open, are fewer when the descriptor budget is low.
    WalkStats walk(int rootFd, int32_t rootPosition, const std::string& rootName);

  private:
    RecordWriter& m_writer;
    BuildProgress* m_progress;
    OpenFolder m_openFolder;
    unsigned m_threads;
    const ExcludeRules* m_exclude;
};

}  // namespace kavro
