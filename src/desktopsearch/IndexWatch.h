#pragma once

#include <memory>
#include <optional>
#include <string>

#include "index/FileIdentity.h"
#include "index/IndexDrives.h"
#include "index/IndexFile.h"

namespace kavro {

// Keeps the index file mapped between searches. A rebuild writes a new file and renames it over
// the old one, so each request compares the file now at the path (device, inode, size,
// modification and change time) with the mapped one and maps it anew only when they differ:
// one stat per request.
class IndexWatch final {
  public:
    // The index at nativePath, or nothing when it is missing or cannot be read.
    std::optional<IndexView> view(const std::string& nativePath);
    // The name filter of the index view() gave last, if it has one.
    const NameFilter* filter() const { return m_mapped ? m_mapped->filter() : nullptr; }
    // The drive table kept beside the index view() gave last, read once per index; none when it
    // keeps none (an older build). Throws IndexError as IndexDrives::read does.
    const std::optional<IndexDrives>& keptFolders();

  private:
    std::string m_path;
    FileIdentity m_identity;
    std::unique_ptr<MappedIndex> m_mapped;
    std::optional<IndexDrives> m_keptFolders;
    bool m_keptFoldersRead = false;
};

}  // namespace kavro
