#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "FileIdentity.h"
#include "IndexView.h"
#include "NameFilter.h"

namespace kavro {

// A read-only memory mapping of an index file, with the file's name filter when it has a usable
// one. Throws IndexError when the index cannot be read.
class MappedIndex final {
  public:
    explicit MappedIndex(const std::string& nativePath);
    ~MappedIndex();
    MappedIndex(const MappedIndex&) = delete;
    MappedIndex& operator=(const MappedIndex&) = delete;
    IndexView view() const { return IndexView(m_data, m_size); }
    const FileIdentity& identity() const { return m_identity; }
    // None when the index has no filter that fits it.
    const NameFilter* filter() const { return m_filter.get(); }
    // Looks for the filter again when there was none: a build puts it in place just after the
    // index, so an index mapped in between finds it later.
    void findFilterAgain();

  private:
    const unsigned char* m_data = nullptr;
    std::size_t m_size = 0;
    bool m_mapped = false;
    std::string m_path;
    FileIdentity m_identity;
    std::unique_ptr<NameFilter> m_filter;
};

}  // namespace kavro
