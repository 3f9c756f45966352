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

MappedIndex::MappedIndex(int fd, const std::string& nativePath) : m_path(nativePath) {
    struct stat st {};
    try {
        if (::fstat(fd, &st) != 0) throw IndexError::fromErrno(errno);
        m_identity = FileIdentity::of(st);
        m_mapping = std::make_unique<FileMapping>(fd, static_cast<std::size_t>(st.st_size));
    } catch (...) {
        ::close(fd);
        throw;
    }
    ::close(fd);
    m_filter = NameFilter::open(nameFilterPath(nativePath), m_identity);
    if (m_filter) return;
    const bool whole = !firstDamage(view());
    if (changed()) throw IndexError::changedWhileRead();
    if (!whole) throw IndexError::damaged(nativePath);
}

void MappedIndex::findFilterAgain() {
    if (!m_filter && m_mapping->size() >= kFilterSmallestIndex)
        m_filter = NameFilter::open(nameFilterPath(m_path), m_identity);
}

MappedIndex::~MappedIndex() = default;

}  // namespace kavro
