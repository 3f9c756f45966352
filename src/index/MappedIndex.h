#pragma once

#include <cstddef>
#include <string>

#include "IndexView.h"

namespace kavro {

// A read-only memory mapping of an index file. Throws IndexError when it cannot be read.
class MappedIndex final {
  public:
    explicit MappedIndex(const std::string& nativePath);
    ~MappedIndex();
    MappedIndex(const MappedIndex&) = delete;
    MappedIndex& operator=(const MappedIndex&) = delete;
    IndexView view() const { return IndexView(m_data, m_size); }

  private:
    const unsigned char* m_data = nullptr;
    std::size_t m_size = 0;
    bool m_mapped = false;
};

}  // namespace kavro
