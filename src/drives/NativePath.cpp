#include "drives/NativePath.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "drives/DriveLetters.h"

namespace kavro::drives {

namespace {

bool exists(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

bool isDirectory(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::function<void(const std::string&)>& folderReadObserver() {
    static std::function<void(const std::string&)> observer;
    return observer;
}

// The folders one lookup has read, each read once, with their names by folded name.
class FolderNames final {
  public:
    struct Listing {
        std::unordered_map<std::string, std::vector<std::string>> byFolded;  // enumeration order
        std::unordered_set<std::string> joinedPrefixes;  // what precedes each backslash of a name
    };

    explicit FolderNames(const NameFold& fold) : m_fold(fold) {}

    std::string folded(std::string_view name) const { return m_fold(name); }

    const Listing& of(const std::string& dir) {
        const auto found = m_listings.find(dir);
        if (found != m_listings.end()) return found->second;
        Listing& listing = m_listings[dir];
        if (folderReadObserver()) folderReadObserver()(dir);
        DIR* d = ::opendir(dir.empty() ? "/" : dir.c_str());
        if (!d) return listing;
        while (const dirent* e = ::readdir(d)) {
            const std::string entry(e->d_name);
            if (entry == "." || entry == "..") continue;
            listing.byFolded[folded(entry)].push_back(entry);
            for (std::size_t at = entry.find('\\'); at != std::string::npos && at > 0;
                 at = entry.find('\\', at + 1))
                listing.joinedPrefixes.insert(folded(std::string_view(entry).substr(0, at)));
        }
        ::closedir(d);
        return listing;
    }

  private:
    const NameFold& m_fold;
    std::unordered_map<std::string, Listing> m_listings;
};

// Finds the folder that the names segments[i..] name below dir when some of the backslashes
// between them belong to a name, or, with names, when the names were typed in another case than
// they have on disk. Fewer names joined is tried first. budget bounds the look-ups for
// pathological trees. With names, each folder is read once and the joining stops as soon as no
// name in the folder equals or begins with the names joined so far.
bool findSplit(std::string& dir, const std::vector<std::string>& segments, std::size_t i,
               int& budget, FolderNames* names) {
    if (i == segments.size()) return true;
    std::string name;
    for (std::size_t k = i; k < segments.size(); ++k) {
        if (k > i) name += '\\';
        name += segments[k];
        if (name.empty()) continue;
        if (--budget < 0) return false;
        const bool last = k + 1 == segments.size();
        std::vector<std::string> spellings{name};
        if (names) {
            const FolderNames::Listing& listing = names->of(dir);
            const std::string key = names->folded(name);
            const auto match = listing.byFolded.find(key);
            if (match == listing.byFolded.end()) {
                if (!listing.joinedPrefixes.count(key)) return false;
                continue;
            }
            spellings = match->second;
            std::stable_partition(spellings.begin(), spellings.end(),
                                  [&](const std::string& s) { return s == name; });
        }
        for (const std::string& spelling : spellings) {
            const std::string candidate = dir + '/' + spelling;
            if (last ? !exists(candidate) : !isDirectory(candidate)) continue;
            std::string deeper = candidate;
            if (findSplit(deeper, segments, k + 1, budget, names)) {
                dir = deeper;
                return true;
            }
        }
    }
    return false;
}

std::vector<std::string> split(std::string_view text, char separator) {
    std::vector<std::string> parts;
    for (std::size_t from = 0;;) {
        const std::size_t to = text.find(separator, from);
        if (to == std::string_view::npos) {
            parts.emplace_back(text.substr(from));
            return parts;
        }
        parts.emplace_back(text.substr(from, to - from));
        from = to + 1;
    }
}

// The path after the drive with its backslashes made separators; when that names nothing but
// some backslashes are part of names on disk, the path that does exist.
std::string translateRest(const std::string& folder, std::string_view rest, const NameFold& fold) {
    std::string plain(rest);
    std::replace(plain.begin(), plain.end(), '\\', '/');
    if (plain[0] != '/') plain.insert(0, 1, '/');
    const std::string base =
        !folder.empty() && folder.back() == '/' ? folder.substr(0, folder.size() - 1) : folder;
    const std::string direct = base + plain;
    if (exists(direct)) return direct;

    std::string_view names = rest;
    const bool trailing = names.back() == '\\';
    if (trailing) names.remove_suffix(1);
    if (!names.empty() && names[0] == '\\') names.remove_prefix(1);
    const std::vector<std::string> segments = split(names, '\\');
    std::string found = base;
    int budget = 4096;
    if (!findSplit(found, segments, 0, budget, nullptr)) {
        if (!fold) return direct;
        found = base;
        budget = 4096;
        FolderNames listed(fold);
        if (!findSplit(found, segments, 0, budget, &listed)) return direct;
    }
    if (trailing) found += '/';
    return found;
}

}  // namespace

void setFolderReadObserver(std::function<void(const std::string&)> observer) {
    folderReadObserver() = std::move(observer);
}

std::optional<std::string> nativePath(std::string_view path, const FolderOf& folderOf,
                                      const NameFold& fold) {
    if (!hasDrivePrefix(path)) return std::string(path);
    std::optional<std::string> folder = folderOf(path[0]);
    if (!folder) return std::nullopt;
    const std::string_view rest = path.substr(2);
    if (rest.empty() || rest == "\\" || rest == "/") return folder;
    return translateRest(*folder, rest, fold);
}

}  // namespace kavro::drives
