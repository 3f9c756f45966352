#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "NameFilter.h"
#include "OutputSink.h"
#include "RecordFormat.h"

namespace kavro {

// Seams of the builder for tests: how a listed sub-folder is opened, where the bytes go, the size
// limit of the file and the size from which an index gets a name filter. Production leaves them
// all at their defaults.
struct BuildHooks {
    // Opens sub-folder name of the folder open as dirFd; returns a descriptor or -errno.
    std::function<int(int dirFd, const char* name)> openFolder;
    // Wraps a temporary file's descriptor (not to be closed by the sink): the index's, then the
    // name filter's.
    std::function<std::unique_ptr<OutputSink>(int fd)> makeOutput;
    int64_t maxIndexBytes = kMaxIndexBytes;
    std::size_t filterFromBytes = kFilterSmallestIndex;
    // The size of the pieces in which a walk writes out or spills its records; 0: its own.
    std::size_t walkPieceBytes = 0;
};

// The production way of entering a sub-folder: relative to its parent, never through a
// symbolic link.
int openSubFolder(int dirFd, const char* name);

}  // namespace kavro
