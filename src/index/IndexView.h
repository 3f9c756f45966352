#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "FileMapping.h"
#include "FolderPath.h"

namespace kavro {

// A read-only view of a whole index held in memory (or mapped); the search works on it.
// Every read is bounds-checked against the buffer.
class IndexView final {
  public:
    IndexView(const unsigned char* data, std::size_t size) : m_data(data), m_size(size) {}

    std::size_t size() const { return m_size; }
    const unsigned char* data() const { return m_data; }

    // Reads the record at pos; returns false at the end mark. next receives the following position.
    bool recordAt(std::size_t pos, int32_t& parent, std::string_view& name,
                  std::size_t& next) const;
    // Full path of the record at pos (rebuildFolderPath).
    std::string folderPath(std::size_t pos) const;
    // The names from the drive root down to the record at pos, one per record
    // (walkFolderChain); they point into the view's bytes.
    FolderChain folderChain(std::size_t pos) const;
    // Calls visit(path) for every folder in file order, up to the end mark or an empty name.
    // Throws IndexError::changedWhileRead, before the path is handed on, when the mapped file has
    // been cut short under its mapping (FileMapping).
    template <typename Visit>
    void forEachFolderPath(Visit&& visit) const {
        forEachFolder([&visit](std::size_t, const std::string& path) { visit(path); });
    }
    // The same with each folder's position: visit(position, path).
    template <typename Visit>
    void forEachFolder(Visit&& visit) const {
        const VanishedCheck vanished(m_data);
        int32_t parent;
        std::string_view name;
        std::size_t next;
        for (std::size_t pos = 0; recordAt(pos, parent, name, next) && !name.empty(); pos = next) {
            std::string path = folderPath(pos);
            if (vanished()) throwChangedWhileRead();
            visit(pos, path);
        }
    }

  private:
    [[noreturn]] static void throwChangedWhileRead();

    const unsigned char* m_data;
    std::size_t m_size;
};

}  // namespace kavro
