/*
 * Opens an index file, maps it and decides whether it can be used. Both ways in end in the private
 * constructor, which takes the file's identity, maps it and looks for a fitting filter, and checks
 * the records only when there is none. The descriptor stays open beside the mapping for read().
 */
#include "MappedIndex.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "IndexCheck.h"
#include "IndexError.h"
#include "IndexFile.h"

namespace kavro {

MappedIndex::MappedIndex(const std::string& nativePath)
    : MappedIndex(openIndexFile(nativePath, O_RDONLY, true), nativePath) {}

std::unique_ptr<MappedIndex> MappedIndex::openIfExists(const std::string& nativePath) {
    const int fd = openIndexFile(nativePath, O_RDONLY, false);
    if (fd < 0) return nullptr;
    return std::unique_ptr<MappedIndex>(new MappedIndex(fd, nativePath));
}

// What throws here closes fd through m_fd, which is made first.
MappedIndex::MappedIndex(int fd, const std::string& nativePath) : m_fd(fd), m_path(nativePath) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) throw IndexError::fromErrno(errno);
    // Taken from the open descriptor, not the path, so the filter is matched against the very file
    // mapped here.
    m_identity = FileIdentity::of(st);
    m_mapping = std::make_unique<FileMapping>(fd, static_cast<std::size_t>(st.st_size));
    m_filter = NameFilter::open(nameFilterPath(nativePath), m_identity);
    if (m_filter) return;
    const bool whole = !firstDamage(view());
    // Asked before whole is judged: a file cut short during the check can look damaged.
    if (changed()) throw IndexError::changedWhileRead();
    if (!whole) throw IndexError::damaged(nativePath);
}

bool MappedIndex::read(std::size_t offset, unsigned char* out, std::size_t size) const {
    while (size > 0) {
        const ssize_t n = ::pread(m_fd.get(), out, size, static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        out += n;
        offset += static_cast<std::size_t>(n);
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

void MappedIndex::findFilterAgain() {
    if (!m_filter && m_mapping->size() >= kFilterSmallestIndex)
        m_filter = NameFilter::open(nameFilterPath(m_path), m_identity);
}

MappedIndex::~MappedIndex() = default;

}  // namespace kavro
