#pragma once

#include <cstddef>
#include <cstdint>

namespace kavro {

// A read-only mapping of the first size bytes of an open file. A file that is cut short while
// it is mapped would end the process with SIGBUS at the first read of a page that is gone;
// here such a page, and every page after it, reads as zeros instead (which the record decoder
// takes for the end of the index), and the mapping remembers it, so that whoever read the bytes
// knows they were not the file's (VanishedCheck). Such a mapping is not whole any more: it is to
// be dropped and the file mapped anew. (A handful of mappings at a time are guarded so; one more
// stays unguarded.)
class FileMapping final {
  public:
    // Maps fd's first size bytes (none for 0). Throws IndexError.
    FileMapping(int fd, std::size_t size);
    ~FileMapping();
    FileMapping(const FileMapping&) = delete;
    FileMapping& operator=(const FileMapping&) = delete;

    const unsigned char* data() const { return m_data; }
    std::size_t size() const { return m_size; }
    // Whether a read found a page gone, in any thread.
    bool vanished() const;

  private:
    const unsigned char* m_data = nullptr;
    std::size_t m_size = 0;
    std::size_t m_length = 0;  // of the mapping, whole pages
    int m_slot = -1;           // in the table of guarded mappings, or none
};

// Lets go of the process's hold on the pages of a FileMapping that lie wholly inside the size
// bytes at bytes: they stay in the file's cache, and a later read maps them again. Does nothing for
// bytes of no FileMapping. A long pass over a large mapping calls it behind itself, so that the
// pages it has read do not all count in the process's memory at once.
void releaseMappedPages(const void* bytes, std::size_t size);

// Tells whether the mapping that holds some bytes has lost pages (FileMapping::vanished): a reader
// that has only the bytes asks after it read them. Bytes of no FileMapping never vanish.
class VanishedCheck final {
  public:
    explicit VanishedCheck(const void* bytes);
    bool operator()() const;

  private:
    int m_slot = -1;
};

}  // namespace kavro
