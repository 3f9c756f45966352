/*
 * Hands out a view of the mapped index, mapping the file again only when its path or identity has
 * changed. The folders kept beside it are read on first request and forgotten with each new
 * mapping.
 */
#include "desktopsearch/IndexWatch.h"

#include <sys/stat.h>

#include "index/IndexError.h"

namespace kavro {

std::optional<IndexView> IndexWatch::view(const std::string& nativePath) {
    struct stat st {};
    if (nativePath.empty() || ::stat(nativePath.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        m_mapped.reset();
        return std::nullopt;
    }
    // Taken before mapping: if a rename falls between the two, the next request sees a different
    // identity and maps again.
    const FileIdentity now = FileIdentity::of(st);
    if (!m_mapped || nativePath != m_path || !(now == m_identity)) {
        m_mapped.reset();
        try {
            m_mapped = std::make_unique<MappedIndex>(nativePath);
        } catch (const IndexError&) {
            return std::nullopt;
        }
        m_path = nativePath;
        m_identity = now;
        m_keptFolders.reset();
        m_keptFoldersRead = false;
    } else {
        m_mapped->findFilterAgain();
    }
    return m_mapped->view();
}

const std::optional<IndexDrives>& IndexWatch::keptFolders() {
    // The flag is set only after read() returns, so a throw leaves the next call to try again.
    if (m_mapped && !m_keptFoldersRead) {
        m_keptFolders = IndexDrives::read(m_path, m_mapped->identity());
        m_keptFoldersRead = true;
    }
    return m_keptFolders;
}

}  // namespace kavro
