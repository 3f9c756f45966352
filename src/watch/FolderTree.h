#pragma once

#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "index/ParallelWalker.h"

namespace kavro {

class ExcludeRules;
class RecordWriter;

// One drive's folders as the last pass saw them, in the index's order: the drive's root, then
// depth-first pre-order in the order the enumeration delivered the entries. Each folder keeps
// its device, inode and the modification and change times it had before it was listed, so that
// a later pass lists again only the folders whose times or identity differ.
class FolderTree final {
  public:
    // How long after a folder's time a pass still lists it again: a change within the same
    // clock tick as the listing would leave the time as it was.
    static constexpr int64_t kRecentNs = 2'000'000'000;

    enum class State : uint8_t {
        Listed,      // entered and listed to its end
        OtherFs,     // a mount point: recorded, not entered
        Unreadable,  // recorded, could not be opened
        Broken,      // listed up to an error
    };
    // 32 bytes: a watcher holds one per folder for as long as it runs. A folder that is listed
    // lies on the drive's device; a mount point keeps its own device in place of the times.
    struct Node {
        uint64_t ino = 0;
        // Listed, Broken, Unreadable: a hash of the modification and change times (0: to be
        // listed or tried again at the next pass); OtherFs: the device.
        uint64_t stamp = 0;
        uint32_t end = 0;         // one past the last node of its subtree
        uint32_t nameOffset = 0;  // in the name pool: a length byte, then the name
        State state = State::Listed;
    };
    // The stamp of a folder with these times (nanoseconds); never 0.
    static uint64_t timeStamp(int64_t mtime, int64_t ctime);

    // What a check found for one folder.
    enum Flag : uint8_t {
        kList = 1,    // list it again; sub-folders that keep their names keep their subtrees
        kRewalk = 2,  // walk it as a new folder: its identity changed or it could not be reached
    };
    // The check of every folder of a tree, one flag set per node.
    struct Check {
        std::unique_ptr<std::atomic<uint8_t>[]> flags;
        uint64_t changed = 0;  // nodes with a flag
    };

    FolderTree() = default;

    // Walks the folder open as rootFd (the drive's root, not owned) as the build walks it. A
    // folder whose times lie less than recentNs before the walk is listed again at the next
    // pass. Throws IndexError for what ends a build.
    // The folders from kSplitDepth down are walked by up to threads threads, one subtree each.
    static FolderTree walk(int rootFd, const ExcludeRules* exclude, int64_t recentNs = kRecentNs,
                           unsigned threads = 1);
    // The depth from which a walk hands out subtrees to its threads.
    static constexpr std::size_t kSplitDepth = 3;

    // Compares every folder's identity and times with this tree's, with up to threads threads;
    // rootFd is the drive's root (not owned).
    Check check(int rootFd, unsigned threads) const;

    // The tree of the folders now below rootFd: the folders check flagged are listed again, the
    // others keep what this tree holds. Throws IndexError for what ends a build.
    FolderTree relist(int rootFd, const Check& check, const ExcludeRules* exclude,
                      int64_t recentNs = kRecentNs) const;

    // The paths below the root (names joined by '/', empty for the root) of the first limit
    // folders that check flagged.
    std::vector<std::string> flaggedPaths(const Check& check, std::size_t limit) const;

    // Writes the records below the root (whose record is at rootPosition).
    void write(RecordWriter& writer, int32_t rootPosition) const;

    uint64_t driveDevice() const { return m_driveDev; }
    std::size_t size() const { return m_nodes.size(); }
    const Node& node(std::size_t i) const { return m_nodes[i]; }
    std::string_view name(std::size_t i) const {
        const char* p = m_names.data() + m_nodes[i].nameOffset;
        return std::string_view(p + 1, static_cast<unsigned char>(*p));
    }
    // What a build of this tree counts.
    WalkStats stats() const;

  private:
    friend class TreeRelist;
    friend class TreeCheck;
    std::vector<Node> m_nodes;
    std::string m_names;
    uint64_t m_driveDev = 0;  // the root's device
};

}  // namespace kavro
