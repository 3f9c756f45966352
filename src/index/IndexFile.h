#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "FolderRec.h"
#include "IndexView.h"
#include "MappedIndex.h"
#include "RecordFormat.h"
#include "posix/UniqueFd.h"

namespace kavro {

// An index file written one record at a time, without a buffer (records as RecordFormat.h lays
// them out). Its header also brings the in-memory view and the mapping of a whole index, which is
// how every reader reads it.
class IndexFile final {
  public:
    IndexFile() = default;
    ~IndexFile();
    IndexFile(const IndexFile&) = delete;
    IndexFile& operator=(const IndexFile&) = delete;

    // Creates (truncates) a file to write. Throws IndexError.
    void create(const std::string& nativePath);
    // Closes the file, checking the result. Throws IndexError.
    void close();
    bool isOpen() const { return m_fd.valid(); }

    void seek(int64_t position);
    int64_t position() const { return m_pos; }

    // Appends one record at the current position and returns that position.
    int32_t WriteFolderRec(std::string_view name, int32_t parent);

  private:
    UniqueFd m_fd;
    int64_t m_pos = 0;
};

// Opens the index file at nativePath with flags (O_RDONLY, O_RDWR, O_CREAT) and returns the
// descriptor. A FIFO, device or socket there is never waited on or read from: it is opened
// without blocking and refused with IndexError "<path> is not a regular file". When no file is
// there (ENOENT, ENOTDIR) it returns -1 unless mustExist; every other failure throws
// IndexError::cannotOpen. A created file gets mode 0600.
int openIndexFile(const std::string& nativePath, int flags, bool mustExist);

}  // namespace kavro
