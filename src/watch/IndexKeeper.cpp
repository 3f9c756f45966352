/*
 * Brings an index up to date by checking the folder trees kept from the last write and rebuilding
 * only when something differs. A first loop opens each drive and flags its changed folders; if
 * nothing calls for a write, the update ends there. Otherwise RebuildIndex calls back into
 * writeDrive, which relists or walks each drive into a new tree and writes it. The new trees and
 * the rest of the remembered state replace the old only after the rebuild has succeeded.
 */
#include "IndexKeeper.h"

#include <fcntl.h>
#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>

#include "index/ExcludeRules.h"
#include "index/IndexError.h"
#include "posix/UniqueFd.h"

namespace kavro {

namespace {

std::optional<FileIdentity> identityOf(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
    return FileIdentity::of(st);
}

}  // namespace

KeepResult IndexKeeper::update(const BuildRequest& request, const std::string& configuration) {
    KeepResult result;
    const std::string& letters = request.drives;
    const bool walkAll =
        !m_walked || configuration != m_configuration || m_drives.size() != letters.size();
    if (walkAll) {
        m_drives.assign(letters.size(), Drive());
        m_missing.clear();
    }
    const unsigned threads = request.threads ? request.threads : defaultBuildThreads();
    const ExcludeRules* exclude =
        request.exclude && !request.exclude->empty() ? request.exclude : nullptr;

    // A missing index file gives nullopt, which differs from a stored identity and so forces a
    // write.
    bool changed = walkAll || m_mustWrite || identityOf(request.indexPath) != m_written;
    std::vector<FolderTree::Check> checks(letters.size());
    std::vector<std::string> folders(letters.size());
    for (std::size_t i = 0; i < letters.size(); ++i) {
        if (letters[i] == ' ') continue;
        const std::optional<std::string> folder =
            request.resolveDrive ? request.resolveDrive(letters[i]) : std::nullopt;
        const UniqueFd root(folder ? openDriveRoot(*folder) : -ENOENT);
        if (!root.valid() && !isUnreadableFolderError(-root.get()))
            throw IndexError::fromErrno(-root.get());
        Drive& d = m_drives[i];
        // A drive that cannot be reached calls for a write only if the last index contained it;
        // one that stays away causes none.
        if (!root.valid()) {
            if (d.present) changed = true;
            continue;
        }
        folders[i] = *folder;
        struct stat st {};
        // A drive that is new, resolves to another folder or lies on another device is not
        // compared with the old tree. Its checks[i].flags stays null, which makes writeDrive walk
        // it in full.
        if (!d.present || d.folder != *folder || ::fstat(root.get(), &st) != 0 ||
            st.st_dev != d.tree.driveDevice()) {
            changed = true;
            continue;
        }
        checks[i] = d.tree.check(root.get(), threads);
        result.changed += checks[i].changed;
        if (checks[i].changed) {
            changed = true;
            // The list is shared by all drives: with 60 paths already in it, this drive may add 4.
            // The min keeps the unsigned subtraction from wrapping.
            const std::size_t room =
                KeepResult::kChangedFolders -
                std::min(KeepResult::kChangedFolders, result.changedFolders.size());
            for (const std::string& relative : d.tree.flaggedPaths(checks[i], room))
                result.changedFolders.push_back(relative.empty() ? d.folder
                                                                 : d.folder + "/" + relative);
        }
    }
    if (!changed) {
        for (const Drive& d : m_drives) result.folders += d.present ? d.tree.size() : 0;
        return result;
    }

    std::vector<std::optional<FolderTree>> trees(letters.size());
    BuildRequest build = request;
    build.writeDrive = [&](std::size_t i, int rootFd, int32_t rootPosition, const std::string&,
                           RecordWriter& writer) {
        const UniqueFd root(rootFd);
        const Drive& d = m_drives[i];
        struct stat st {};
        // The root may have been remounted or resolved elsewhere since the check, so its device
        // and folder are compared again before the flags are used. The order matters: flags are
        // set only for a drive that resolveDrive found, so the unguarded call at the end has a
        // function to call.
        const bool same = d.present && checks[i].flags && ::fstat(rootFd, &st) == 0 &&
                          st.st_dev == d.tree.driveDevice() &&
                          request.resolveDrive(letters[i]) == d.folder;
        trees[i] = same ? d.tree.relist(rootFd, checks[i], exclude, m_recentNs)
                        : FolderTree::walk(rootFd, exclude, m_recentNs, threads);
        trees[i]->write(writer, rootPosition);
        return trees[i]->stats();
    };
    // A drive that is missing is reported when it goes, not at every update.
    std::set<char> missing;
    build.onMissingDrive = [&](char letter) {
        const char key = static_cast<char>(std::toupper(static_cast<unsigned char>(letter)));
        missing.insert(key);
        // m_missing is replaced by this run's set after a successful build, so a drive that comes
        // back and goes again is reported again.
        if (!m_missing.count(key) && request.onMissingDrive) request.onMissingDrive(letter);
    };
    try {
        result.build = RebuildIndex(build);
    } catch (...) {
        // The next update then writes even if its checks flag nothing. m_drives has not taken the
        // new trees, so those checks do not compare against an index that was never finished.
        m_mustWrite = true;
        throw;
    }
    for (std::size_t i = 0; i < letters.size(); ++i) {
        Drive& d = m_drives[i];
        // A drive counts as present only if writeDrive ran for it and left a tree; the others are
        // emptied, so their return is seen as a change.
        d.present = trees[i].has_value();
        d.tree = FolderTree();  // the old tree goes before the new one moves in
        d.folder = d.present ? folders[i] : std::string();
        d.tree = d.present ? std::move(*trees[i]) : FolderTree();
        result.folders += d.present ? d.tree.size() : 0;
    }
    // Clearing comes before malloc_trim so that the memory these trees still hold can be given
    // back as well.
    trees.clear();
    // The old trees' memory goes back to the system: a watcher lives long, mostly idle.
    ::malloc_trim(0);
    m_missing = std::move(missing);
    m_written = identityOf(request.indexPath);
    m_configuration = configuration;
    m_walked = true;
    m_mustWrite = false;
    result.wrote = true;
    result.walked = walkAll;
    return result;
}

}  // namespace kavro
