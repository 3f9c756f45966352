#include "IndexBuilder.h"

#include <dirent.h>
#include <fcntl.h>
#include <malloc.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <random>
#include <thread>
#include <vector>

#include "BuildHooks.h"
#include "ExcludeRules.h"
#include "FileIdentity.h"
#include "FileMapping.h"
#include "IndexCheck.h"
#include "IndexDrives.h"
#include "IndexError.h"
#include "IndexView.h"
#include "NameFilter.h"
#include "ParallelWalker.h"
#include "RecordWriter.h"
#include "posix/UniqueFd.h"

namespace kavro {

namespace {

// The temporary files of builds are named target + ".new-" + 8 hex digits.
constexpr char kTempMark[] = ".new-";
constexpr std::size_t kTempSuffixBytes = sizeof kTempMark - 1 + 8;

// The temporary files of the build running in this process (the index's, the name filter's and
// the drive table's), for removeRunningBuildFile (a signal handler): a path is written before its
// flag is set and only read while it is set.
constexpr int kRunningTemps = 3;
char g_runningTemp[kRunningTemps][4096];
std::atomic<bool> g_runningTempSet[kRunningTemps];

bool isTempName(std::string_view name, std::string_view targetName) {
    if (name.size() != targetName.size() + kTempSuffixBytes) return false;
    if (name.substr(0, targetName.size()) != targetName) return false;
    const std::string_view suffix = name.substr(targetName.size());
    if (suffix.substr(0, sizeof kTempMark - 1) != kTempMark) return false;
    for (const char c : suffix.substr(sizeof kTempMark - 1))
        if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
    return true;
}

// Removes the temporary files of earlier builds of target that nothing holds locked any more: a
// build holds the lock on its temporary file until it ends, however it ends.
void removeStaleTempFiles(const std::string& target) {
    const std::size_t slash = target.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : target.substr(0, slash + 1);
    const std::string_view targetName = slash == std::string::npos
                                            ? std::string_view(target)
                                            : std::string_view(target).substr(slash + 1);
    UniqueFd folderFd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folderFd.valid()) return;  // the build's own open reports the folder's error
    DIR* dir = ::fdopendir(folderFd.get());
    if (!dir) return;
    const int dirFd = folderFd.release();  // closedir closes it
    while (const dirent* e = ::readdir(dir)) {
        if (!isTempName(e->d_name, targetName)) continue;
        const UniqueFd file(
            ::openat(dirFd, e->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
        const int fd = file.get();
        if (fd < 0) continue;
        struct stat held {
        }, named{};
        // Locked, the name is checked to be still this file before it goes.
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &held) == 0 &&
            S_ISREG(held.st_mode) &&
            ::fstatat(dirFd, e->d_name, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
            named.st_dev == held.st_dev && named.st_ino == held.st_ino) {
            ::unlinkat(dirFd, e->d_name, 0);
        }
    }
    ::closedir(dir);
}

// The temporary file beside the target, locked for as long as the build runs; removed again
// unless it was renamed into place. It gets the permissions of the index it replaces, or 0600
// for a new index: the index lists the names of folders inside private folders.
class TempIndexFile final {
  public:
    explicit TempIndexFile(const std::string& target) {
        removeStaleTempFiles(target);
        struct stat old {};
        const bool replaces = ::stat(target.c_str(), &old) == 0 && S_ISREG(old.st_mode);
        std::random_device random;
        for (int attempt = 0;; ++attempt) {
            if (attempt == 100) throw IndexError::fromErrno(EEXIST);
            char suffix[32];
            std::snprintf(suffix, sizeof suffix, "%s%08x", kTempMark,
                          static_cast<unsigned>(random()));
            const std::string path = target + suffix;
            // Readable too: the name filter is made from the finished file's own mapping.
            const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
            if (fd < 0) {
                if (errno != EEXIST && errno != EINTR) throw IndexError::fromErrno(errno);
                continue;
            }
            m_fd.reset(fd);
            m_path = path;
            // Between open and lock another build may have taken this file for a stale one and
            // removed it; then the name no longer leads here and another name is tried.
            struct stat held {
            }, named{};
            while (::flock(fd, LOCK_EX) != 0) {
                if (errno != EINTR) fail(errno);
            }
            if (::fstat(fd, &held) != 0) fail(errno);
            if (::stat(path.c_str(), &named) != 0 || named.st_ino != held.st_ino ||
                named.st_dev != held.st_dev) {
                m_fd.reset();
                m_path.clear();
                continue;
            }
            if (replaces && ::fchmod(fd, old.st_mode & 07777) != 0) fail(errno);
            for (int slot = 0; slot < kRunningTemps; ++slot) {
                if (m_path.size() < sizeof g_runningTemp[slot] && !g_runningTempSet[slot].load()) {
                    std::memcpy(g_runningTemp[slot], m_path.c_str(), m_path.size() + 1);
                    g_runningTempSet[slot].store(true);
                    m_slot = slot;
                    break;
                }
            }
            return;
        }
    }
    ~TempIndexFile() {
        if (!m_path.empty()) ::unlink(m_path.c_str());
        m_fd.reset();
        unregister();
    }
    TempIndexFile(const TempIndexFile&) = delete;
    TempIndexFile& operator=(const TempIndexFile&) = delete;

    int fd() const { return m_fd.get(); }
    const std::string& path() const { return m_path; }

    // Closes the file, which reports the last write-back errors, and only then renames it into
    // place, so that a failure keeps the previous index. A second descriptor holds the lock until
    // after the rename, so that no other build takes the file for a stale one meanwhile; it stays
    // open as fd() (for reading) until this object goes. Returns the identity of the file in its
    // place: a rename changes the file's change time.
    FileIdentity commit(const std::string& target) {
        UniqueFd lock(::fcntl(m_fd.get(), F_DUPFD_CLOEXEC, 0));
        if (!lock.valid()) fail(errno);
        UniqueFd written = std::move(m_fd);
        m_fd = std::move(lock);
        if (written.close() != 0 && errno != EINTR) fail(errno);
        if (::rename(m_path.c_str(), target.c_str()) != 0) throw IndexError::fromErrno(errno);
        m_path.clear();
        unregister();
        struct stat st {};
        if (::fstat(m_fd.get(), &st) != 0) throw IndexError::fromErrno(errno);
        return FileIdentity::of(st);
    }

  private:
    [[noreturn]] void fail(int err) {
        ::unlink(m_path.c_str());
        m_fd.reset();
        m_path.clear();
        throw IndexError::fromErrno(err);
    }
    void unregister() {
        if (m_slot >= 0) g_runningTempSet[m_slot].store(false);
        m_slot = -1;
    }

    UniqueFd m_fd;
    std::string m_path;
    int m_slot = -1;  // of g_runningTemp, or none
};

// Writes the name filter of the index just put in place (open as index, with the identity it has
// there) beside it, through a temporary file of its own with the index's permissions; an index too
// small to need one gets none. The filter is optional: when it cannot be written (a full disk)
// the index stays as it is, the old filter goes (it does not fit the new index) and the returned
// text says so; otherwise the text is empty.
std::string placeNameFilter(const TempIndexFile& index, const FileIdentity& identity,
                            const std::string& indexPath, const BuildHooks& hooks,
                            unsigned threads) {
    // The old filter first: it does not fit the new index, and none is better than a stale one
    // whatever happens next.
    const std::string path = nameFilterPath(indexPath);
    ::unlink(path.c_str());
    try {
        if (identity.size >= hooks.filterFromBytes) {
            const FileMapping written(index.fd(), identity.size);
            const IndexView view(written.data(), written.size());
            // A filter vouches for its index (MappedIndex): only for one that is whole, and
            // not for one cut short under the build.
            std::string bytes;
            if (!firstDamage(view)) bytes = buildNameFilter(view, identity, threads);
            if (!bytes.empty() && !written.vanished()) {
                TempIndexFile filter(path);
                struct stat st {};
                if (::fstat(index.fd(), &st) != 0 || ::fchmod(filter.fd(), st.st_mode & 07777) != 0)
                    throw IndexError::fromErrno(errno);
                std::unique_ptr<OutputSink> output = hooks.makeOutput
                                                         ? hooks.makeOutput(filter.fd())
                                                         : std::make_unique<FdOutput>(filter.fd());
                output->write(bytes.data(), bytes.size());
                output->finish();
                filter.commit(path);
            }
        }
        return std::string();
    } catch (const IndexError& e) {
        ::unlink(path.c_str());
        return nameFilterLeftOutMessage(path, e.what());
    } catch (const std::bad_alloc&) {
        ::unlink(path.c_str());
        return nameFilterLeftOutMessage(path, ioErrorText(ENOMEM));
    }
}

extern "C" void removeTempAndDie(int signalNumber) {
    removeRunningBuildFile();
    ::signal(signalNumber, SIG_DFL);
    ::raise(signalNumber);  // delivered when the handler returns: the process ends by it
}

}  // namespace

void removeRunningBuildFile() noexcept {
    for (int slot = 0; slot < kRunningTemps; ++slot)
        if (g_runningTempSet[slot].load()) ::unlink(g_runningTemp[slot]);
}

void removeRunningBuildFileOnTermination() {
    struct sigaction action {};
    action.sa_handler = removeTempAndDie;
    sigemptyset(&action.sa_mask);
    for (const int signalNumber : {SIGTERM, SIGINT, SIGHUP}) {
        // A signal ignored on entry (nohup, a background job) stays ignored.
        struct sigaction old {};
        if (::sigaction(signalNumber, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
        ::sigaction(signalNumber, &action, nullptr);
    }
}

unsigned defaultBuildThreads() {
    // The cores this process may run on (taskset narrows them), else all of them.
    unsigned cores = 0;
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) == 0)
        cores = static_cast<unsigned>(CPU_COUNT(&set));
    if (cores == 0) cores = std::thread::hardware_concurrency();
    return cores == 0 ? 1 : (cores < 16 ? cores : 16);
}

std::string nameFilterLeftOutMessage(const std::string& filterPath, const std::string& reason) {
    return filterPath + " was not written (" + reason + "); searches read the whole index";
}

std::string missingDriveMessage(char letter) {
    std::string text = "Drive \"";
    text.push_back(letter);
    text += ":\" does not exist, removed from Kavro.ini";
    return text;
}

int openDriveRoot(const std::string& folder) {
    int fd;
    do {
        fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    return fd < 0 ? -errno : fd;
}

BuildResult RebuildIndex(BuildRequest& request) {
    static const BuildHooks kDefaults;
    const BuildHooks& hooks = request.hooks ? *request.hooks : kDefaults;

    TempIndexFile temp(request.indexPath);
    const std::string drivesPath = IndexDrives::fileOf(request.indexPath);
    TempIndexFile drivesFile(drivesPath);
    std::unique_ptr<OutputSink> output =
        hooks.makeOutput ? hooks.makeOutput(temp.fd()) : std::make_unique<FdOutput>(temp.fd());
    RecordWriter writer(*output, hooks.maxIndexBytes);
    const unsigned threads = request.threads ? request.threads : defaultBuildThreads();
    const ExcludeRules* exclude =
        request.exclude && !request.exclude->empty() ? request.exclude : nullptr;
    ParallelWalker walker(writer, request.progress, hooks.openFolder, threads, exclude);
    walker.spillBeside(request.indexPath, hooks.walkPieceBytes);

    BuildResult result;
    const std::string drives = request.drives;
    std::string kept;
    IndexDrives::Folders used;  // the folder behind each letter built, kept beside the index
    std::size_t i = 0;
    try {
        for (; i < drives.size(); ++i) {
            const char letter = drives[i];
            if (letter == ' ') continue;  // blanks are dropped from Drives
            const std::optional<std::string> folder =
                request.resolveDrive ? request.resolveDrive(letter) : std::nullopt;
            const int rootFd = folder ? openDriveRoot(*folder) : -ENOENT;
            // A drive that is not there is dropped; running out of descriptors is no reason to.
            if (rootFd < 0 && !isUnreadableFolderError(-rootFd))
                throw IndexError::fromErrno(-rootFd);
            if (rootFd < 0) {
                if (request.onMissingDrive) request.onMissingDrive(letter);
                continue;
            }
            if (request.progress) {
                request.progress->setDrive(letter);
                request.progress->setFolder(std::string());
            }
            UniqueFd root(rootFd);
            const std::string rootName{letter, ':', '\\'};
            const int32_t rootPosition = writer.WriteFolderRec(rootName, -1);
            if (request.progress) request.progress->addFolders(1);
            const WalkStats stats =
                request.writeDrive
                    ? request.writeDrive(i, root.release(), rootPosition, rootName, writer)
                    : walker.walk(root.release(), rootPosition, rootName);
            result.unreadable += stats.unreadable;
            kept.push_back(letter);
            used[static_cast<char>(std::toupper(static_cast<unsigned char>(letter)))] = *folder;
        }
        writer.flush();
        output->finish();
        writeIndexDrives(drivesFile.fd(), temp.fd(), used);
        // The table goes first: a reader that meets the old index with it finds it made for
        // another index and says so, and none takes an old table for the new index.
        drivesFile.commit(drivesPath);
        const FileIdentity identity = temp.commit(request.indexPath);
        // The walking threads' memory pools give back what they held before the filter maps the
        // index: the build's peak is then the mapped index and the filter, not both plus that.
        ::malloc_trim(0);
        result.warning = placeNameFilter(temp, identity, request.indexPath, hooks, threads);
    } catch (...) {
        // Drives found missing so far stay removed; the letters not reached stay as they were.
        request.drives = kept + drives.substr(i);
        throw;
    }
    result.folders = writer.records();
    request.drives = kept;
    return result;
}

}  // namespace kavro
