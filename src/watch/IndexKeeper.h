#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "FolderTree.h"
#include "index/FileIdentity.h"
#include "index/IndexBuilder.h"

namespace kavro {

struct KeepResult {
    bool wrote = false;    // a new index was put in place
    bool walked = false;   // every drive was walked anew (the first pass, a new configuration)
    uint64_t changed = 0;  // folders whose check found them changed
    uint64_t folders = 0;  // folders in the index, roots included
    BuildResult build;     // of the write, when there was one
    // Native paths of the folders the check found changed (the first kChangedFolders).
    std::vector<std::string> changedFolders;
    static constexpr std::size_t kChangedFolders = 64;
};

// Keeps one index current. The first update walks every drive as a build does and keeps the
// folders in memory with their times; every later one checks each folder's identity and times,
// lists again only those that changed, and writes a new index only when something changed (or
// the file in place is not the one it wrote). What it writes is what a build would write at
// that moment: it goes through the build's writer, so the index, its drive table and its name
// filter are written beside the old ones and renamed over them as a build does.
class IndexKeeper final {
  public:
    // recentNs: see FolderTree::walk.
    explicit IndexKeeper(int64_t recentNs = FolderTree::kRecentNs) : m_recentNs(recentNs) {}

    // request as for RebuildIndex (its drives are left as they are; writeDrive is the keeper's).
    // configuration: whatever, when changed, makes the folders in memory useless (the drives and
    // their folders, the exclusions, the index file); a change walks everything anew. Throws what
    // RebuildIndex throws; the index in place is then as it was and the next update writes.
    KeepResult update(const BuildRequest& request, const std::string& configuration);

    // The next update checks every drive anew even when it finds nothing changed, and writes.
    void invalidate() { m_mustWrite = true; }

  private:
    struct Drive {
        bool present = false;
        std::string folder;
        FolderTree tree;
    };

    int64_t m_recentNs;
    std::string m_configuration;
    bool m_walked = false;
    bool m_mustWrite = true;
    std::vector<Drive> m_drives;  // by position in the Drives letters
    std::optional<FileIdentity> m_written;
    std::set<char> m_missing;  // letters already reported missing
};

}  // namespace kavro
