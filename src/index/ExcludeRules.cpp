#include "ExcludeRules.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>

#include "IndexError.h"
#include "NameKey.h"

namespace kavro {

namespace {

// Bytes of the character at s[i]: a well-formed UTF-8 sequence, or else a single byte.
std::size_t charLength(std::string_view s, std::size_t i) {
    const std::size_t n = utf8SequenceLength(s, i);
    return n == 0 ? 1 : n;
}

// Where piece, matched character by character from name[at], ends in name; npos when it does not
// match there.
std::size_t matchPiece(std::string_view piece, std::string_view name, std::size_t at) {
    for (std::size_t k = 0; k < piece.size();) {
        if (at >= name.size()) return std::string_view::npos;
        const std::size_t n = charLength(name, at);
        if (piece[k] == '?') {
            ++k;
        } else {
            const std::size_t p = charLength(piece, k);
            if (p != n || piece.compare(k, p, name.substr(at, n)) != 0)
                return std::string_view::npos;
            k += p;
        }
        at += n;
    }
    return at;
}

// The lower-cased form of a name, in a buffer each thread reuses.
std::string_view lowered(std::string_view name) {
    thread_local std::string buffer;
    buffer.clear();
    appendLowerName(buffer, name);
    return buffer;
}

}  // namespace

std::size_t ExcludeRules::FolderIdHash::operator()(const FolderId& id) const noexcept {
    return std::hash<unsigned long long>()(static_cast<unsigned long long>(id.ino) * 31 +
                                           static_cast<unsigned long long>(id.dev));
}

void ExcludeRules::addName(std::string_view pattern) {
    if (pattern.empty()) return;
    if (pattern.find('/') != std::string_view::npos) {
        throw IndexError(EINVAL, "Excluded name \"" + std::string(pattern) +
                                     "\" holds a /, so it is no folder name; leave a folder out "
                                     "by its path instead");
    }
    const std::string low = lowerName(pattern);
    if (low.find_first_of("*?") == std::string::npos) {
        m_exactNames.insert(low);
        return;
    }
    Pattern compiled;
    std::size_t from = 0;
    for (;;) {
        const std::size_t star = low.find('*', from);
        std::string piece = low.substr(from, star - from);
        compiled.plain.push_back(std::all_of(piece.begin(), piece.end(), [](char c) {
            return static_cast<unsigned char>(c) < 0x80 && c != '?';
        }));
        compiled.pieces.push_back(std::move(piece));
        if (star == std::string::npos) break;
        from = star + 1;
    }
    m_patterns.push_back(std::move(compiled));
}

bool ExcludeRules::addPath(const std::string& path) {
    if (path.empty() || path[0] != '/') {
        throw IndexError(EINVAL, "Excluded folder \"" + path +
                                     "\" is not an absolute path (it must begin with /)");
    }
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        const int error = errno;
        if (isUnreadableFolderError(error)) return false;
        throw IndexError(
            error, "Excluded folder \"" + path + "\" cannot be examined: " + ioErrorText(error));
    }
    if (!S_ISDIR(st.st_mode))
        throw IndexError(ENOTDIR, "Excluded folder \"" + path + "\" is not a folder");
    m_folders.insert(FolderId{st.st_dev, st.st_ino});
    m_inodes.insert(st.st_ino);
    // The parent the kernel walks back to from the folder: for a folder reached through a
    // symbolic link its real parent, for a mount root the folder it is mounted on.
    struct stat up {};
    if (::stat((path + "/..").c_str(), &up) == 0) m_parents.insert(FolderId{up.st_dev, up.st_ino});
    return true;
}

ExcludeRules ExcludeRules::fromLists(const std::vector<std::string>& names,
                                     const std::vector<std::string>& paths,
                                     std::vector<std::string>* missing) {
    ExcludeRules rules;
    for (const std::string& name : names) rules.addName(name);
    for (const std::string& path : paths)
        if (!rules.addPath(path) && missing) missing->push_back(path);
    return rules;
}

bool ExcludeRules::empty() const {
    return m_exactNames.empty() && m_patterns.empty() && m_folders.empty();
}

bool ExcludeRules::excludesFolder(dev_t dev, ino_t ino) const {
    return !m_folders.empty() && m_folders.count(FolderId{dev, ino}) != 0;
}

bool ExcludeRules::holdsExcludedFolder(dev_t dev, ino_t ino) const {
    return !m_parents.empty() && m_parents.count(FolderId{dev, ino}) != 0;
}

bool ExcludeRules::excludesEntry(int dirFd, const char* name, std::size_t length, ino_t entryInode,
                                 bool statAll) const {
    if (excludesName(std::string_view(name, length))) return true;
    if (m_folders.empty()) return false;
    // The listing's inode equals the folder's own except where something is mounted on it or the
    // filesystem numbers its entries apart from its files (overlays); statAll covers those in
    // the excluded folders' own parents.
    if (!statAll && m_inodes.count(entryInode) == 0) return false;
    struct stat st {};
    if (::fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT) != 0) return false;
    return S_ISDIR(st.st_mode) && excludesFolder(st.st_dev, st.st_ino);
}

bool ExcludeRules::excludesName(std::string_view name) const {
    if (m_exactNames.empty() && m_patterns.empty()) return false;
    const std::string_view low = lowered(name);
    if (!m_exactNames.empty() && m_exactNames.find(low) != m_exactNames.end()) return true;
    for (const Pattern& p : m_patterns)
        if (matches(p, low)) return true;
    return false;
}

// The first piece is anchored at the start and the last at the end; each piece in between is
// taken at its leftmost place, which leaves the most room for the pieces after it.
bool ExcludeRules::matches(const Pattern& pattern, std::string_view name) {
    const std::vector<std::string>& pieces = pattern.pieces;
    std::size_t at = 0;
    if (pattern.plain[0]) {
        if (!name.starts_with(pieces[0])) return false;
        at = pieces[0].size();
    } else {
        at = matchPiece(pieces[0], name, 0);
        if (at == std::string_view::npos) return false;
    }
    if (pieces.size() == 1) return at == name.size();
    for (std::size_t i = 1; i < pieces.size(); ++i) {
        const bool last = i + 1 == pieces.size();
        const std::string& piece = pieces[i];
        if (pattern.plain[i]) {
            if (last) return name.size() - at >= piece.size() && name.ends_with(piece);
            const std::size_t found = name.find(piece, at);
            if (found == std::string_view::npos) return false;
            at = found + piece.size();
            continue;
        }
        std::size_t from = at;
        for (;;) {
            const std::size_t end = matchPiece(pieces[i], name, from);
            if (end != std::string_view::npos && (!last || end == name.size())) {
                at = end;
                break;
            }
            if (from >= name.size()) return false;
            from += charLength(name, from);
        }
    }
    return true;
}

}  // namespace kavro
