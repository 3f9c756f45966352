/*
 * Maps an index file and pairs it with its name filter. One descriptor supplies size, identity and
 * mapping, so they describe the same file even if the path is replaced meanwhile.
 */
#include "MappedIndex.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "IndexError.h"
#include "IndexFile.h"

namespace kavro {

MappedIndex::MappedIndex(const std::string& nativePath) : m_path(nativePath) {
    const int fd = openIndexFile(nativePath, O_RDONLY, true);
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        const int err = errno;
        ::close(fd);
        throw IndexError::fromErrno(err);
    }
    m_size = static_cast<std::size_t>(st.st_size);
    m_identity = FileIdentity::of(st);
    // mmap refuses a length of zero, so an empty index stays a null view of size 0.
    if (m_size > 0) {
        void* p = ::mmap(nullptr, m_size, PROT_READ, MAP_PRIVATE, fd, 0);
        if (p == MAP_FAILED) {
            const int err = errno;
            ::close(fd);
            throw IndexError::fromErrno(err);
        }
        ::madvise(p, m_size, MADV_SEQUENTIAL);
        m_data = static_cast<const unsigned char*>(p);
        m_mapped = true;
    }
    ::close(fd);
    m_filter = NameFilter::open(nameFilterPath(nativePath), m_identity);
}

void MappedIndex::findFilterAgain() {
    // The identity taken at mapping time is used again, so a filter built for a newer index at
    // this path is refused.
    if (!m_filter && m_size >= kFilterSmallestIndex)
        m_filter = NameFilter::open(nameFilterPath(m_path), m_identity);
}

MappedIndex::~MappedIndex() {
    if (m_mapped) ::munmap(const_cast<unsigned char*>(m_data), m_size);
}

}  // namespace kavro
