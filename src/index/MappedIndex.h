#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "FileIdentity.h"
#include "FileMapping.h"
#include "IndexView.h"
#include "NameFilter.h"
#include "posix/UniqueFd.h"

namespace kavro {

// A read-only memory mapping of an index file, with the file's name filter when it has a usable
// one. The file is opened for reading only: an index that may not be written is searched all
// the same.
//
// An index is checked once, when it is mapped (firstDamage): a damaged one is refused. An index
// with a filter that fits it is not checked again: the filter names the file as the build left
// it (FileIdentity), which any later write changes, and the build writes only whole indexes.
class MappedIndex final {
  public:
    // Throws IndexError: the file cannot be opened (IndexError::cannotOpen, also when it does
    // not exist), is not a regular file, or is damaged (IndexError::damaged).
    explicit MappedIndex(const std::string& nativePath);
    // The same, but nullptr when no file is there.
    static std::unique_ptr<MappedIndex> openIfExists(const std::string& nativePath);
    ~MappedIndex();
    MappedIndex(const MappedIndex&) = delete;
    MappedIndex& operator=(const MappedIndex&) = delete;

    IndexView view() const { return IndexView(m_mapping->data(), m_mapping->size()); }
    // Reads size bytes of the file at offset into out, past the mapping; false when the file
    // holds fewer now or cannot be read.
    bool read(std::size_t offset, unsigned char* out, std::size_t size) const;
    const FileIdentity& identity() const { return m_identity; }
    // None when the index has no filter that fits it.
    const NameFilter* filter() const { return m_filter.get(); }
    // Looks for the filter again when there was none: a build puts it in place just after the
    // index, so an index mapped in between finds it later.
    void findFilterAgain();
    // Whether the file was cut short under the mapping (FileMapping::vanished): what was read
    // since is not the file's, and the file is to be mapped anew.
    bool changed() const { return m_mapping->vanished(); }

  private:
    MappedIndex(int fd, const std::string& nativePath);

    UniqueFd m_fd;  // first: owned from the start of the constructor, whatever throws later
    std::string m_path;
    FileIdentity m_identity;
    std::unique_ptr<FileMapping> m_mapping;
    std::unique_ptr<NameFilter> m_filter;
};

}  // namespace kavro
