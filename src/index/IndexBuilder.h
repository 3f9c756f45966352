#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

namespace kavro {

class RecordWriter;
struct WalkStats;

// Live progress of a build, written by the builder and polled by whoever shows it (the window
// paints it at screen rate). Updating it costs a few nanoseconds per folder.
class BuildProgress final {
  public:
    void setDrive(char letter);
    char drive() const { return m_drive.load(std::memory_order_relaxed); }
    // Drive-form path of the folder whose sub-folders are being enumerated (C:\Data).
    void setFolder(const std::string& drivePath);
    std::string folder() const;
    uint64_t foldersWritten() const { return m_folders.load(std::memory_order_relaxed); }
    void addFolders(uint64_t n) { m_folders.fetch_add(n, std::memory_order_relaxed); }

  private:
    std::atomic<char> m_drive{0};
    std::atomic<uint64_t> m_folders{0};
    mutable std::mutex m_mutex;
    std::string m_folder;
};

struct BuildRequest {
    // Drive letters in indexing order; letters of missing drives are removed (in, out).
    std::string drives;
    // Native path of the index file to write (DataPath + "Kavro.dat", translated).
    std::string indexPath;
    // Native folder behind a drive letter, or nullopt when the drive does not exist.
    std::function<std::optional<std::string>(char letter)> resolveDrive;
    // Called once per missing drive, in Drives order, before the next drive is built. The text
    // to show is missingDriveMessage(letter).
    std::function<void(char letter)> onMissingDrive;
    // Worker threads; 0 means min(cores, 16).
    unsigned threads = 0;
    BuildProgress* progress = nullptr;
    // Folders left out besides the dot-named ones; nullptr or empty rules leave out nothing more.
    const class ExcludeRules* exclude = nullptr;
    // Test seams; nullptr in production.
    const struct BuildHooks* hooks = nullptr;
    // Writes the records below one drive's root in place of the walk, for a caller that keeps the
    // folder tree itself: drive is the letter's position in drives, rootFd (owned by the call)
    // the open root. nullptr: the walk.
    std::function<WalkStats(std::size_t drive, int rootFd, int32_t rootPosition,
                            const std::string& rootName, RecordWriter& writer)>
        writeDrive;
};

struct BuildResult {
    uint64_t folders = 0;     // records written, roots included
    uint64_t unreadable = 0;  // folders listed but not enterable; recorded, subtree skipped
    // Empty, or what the user is to be told of a build that succeeded without everything: the
    // name filter could not be written (nameFilterLeftOutMessage).
    std::string warning;
};

// Builds the whole index into a temporary file beside indexPath and renames it over indexPath
// only when the build succeeded. Throws IndexError on an input/output failure, and whatever else
// ends the build (std::bad_alloc); the previous index then stays as it was and the temporary
// file is gone. The name filter is written after the index is in place; a filter that cannot be
// written (a full disk) does not fail the build: the index has none (an old one is removed) and
// BuildResult::warning says so. Temporary files that earlier builds left behind are removed first,
// unless a running build holds them. The new index keeps the permissions of the one it replaces; a
// first index is readable by its owner only.
BuildResult RebuildIndex(BuildRequest& request);

// A drive's root folder opened as a build opens it (owned by the caller), or -errno.
int openDriveRoot(const std::string& folder);

// Removes the temporary files of the build running in this process (the index's and the name
// filter's); safe in a signal handler.
void removeRunningBuildFile() noexcept;
// Makes SIGTERM, SIGINT and SIGHUP remove the running build's temporary files before they end
// the process (which then ends by the signal, as it would without the handler). A signal that is
// ignored (nohup) stays ignored.
void removeRunningBuildFileOnTermination();

// The thread count of a build with BuildRequest::threads 0: min(cores, 16).
unsigned defaultBuildThreads();

// "<filterPath> was not written (Disk full); searches read the whole index"
std::string nameFilterLeftOutMessage(const std::string& filterPath, const std::string& reason);

// "Drive "Q:" does not exist, removed from Kavro.ini"
std::string missingDriveMessage(char letter);

}  // namespace kavro
