#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "FolderRec.h"

namespace kavro {

// The open index file. Records stand back to back from offset 0: int32 parent (little endian),
// uint8 n, uint8 n, n name bytes. A head cut short is the end of the file.
class IndexFile final {
  public:
    enum class Mode { Create, OpenExisting };

    IndexFile() = default;
    ~IndexFile();
    IndexFile(const IndexFile&) = delete;
    IndexFile& operator=(const IndexFile&) = delete;

    // Create (truncate) or open an existing file read-write. Throws IndexError.
    void open(const std::string& nativePath, Mode mode);
    // Opens an existing file read-write; false when it cannot be opened. Throws IndexError when
    // what opened is not a regular file (a FIFO, a device).
    bool tryOpenExisting(const std::string& nativePath);
    // Closes the file, checking the result. Throws IndexError.
    void close();
    bool isOpen() const { return m_fd >= 0; }

    void seek(int64_t position);
    int64_t position() const { return m_pos; }

    // Appends one record at the current position and returns that position.
    int32_t WriteFolderRec(std::string_view name, int32_t parent);
    // Reads the record at the current position; the end mark (Parent -1, empty Name) at the end.
    FolderRec ReadFolderRec();
    // The full path rebuilt from the parent chain. The first parent must lie inside the file and
    // every further one below the record just read; the walk stops at any other link, so a
    // damaged file cannot make it loop. Moves the file position.
    std::string FolderPath(const FolderRec& rec);

  private:
    int m_fd = -1;
    int64_t m_pos = 0;
};

// Opens the index file at nativePath with flags (O_RDONLY, O_RDWR, O_CREAT) and returns the
// descriptor. A FIFO, device or socket there is never waited on or read from: it is opened
// without blocking and refused with IndexError "<path> is not a regular file". An open that
// fails throws IndexError when mustExist, else returns -1. A created file gets mode 0600.
int openIndexFile(const std::string& nativePath, int flags, bool mustExist);

// Encodes one record (used by writers that assemble records in memory).
void appendRecord(std::string& out, std::string_view name, int32_t parent);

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
    // Full path of the record at pos (same rules as IndexFile::FolderPath).
    std::string folderPath(std::size_t pos) const;

  private:
    const unsigned char* m_data;
    std::size_t m_size;
};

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
