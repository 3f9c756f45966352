#include "IndexBuilder.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <thread>
#include <vector>

#include "BuildHooks.h"
#include "DriveWalker.h"
#include "ExcludeRules.h"
#include "ParallelWalker.h"
#include "IndexError.h"
#include "RecordWriter.h"

namespace kavro {

namespace {

// The temporary file beside the target; removed again unless it was renamed into place.
class TempIndexFile final {
public:
    // Created with open(O_EXCL) and mode 0666 so that the umask applies as for any new file; the
    // umask is never changed, since another thread may be creating files at the same time.
    explicit TempIndexFile(const std::string& target) {
        std::random_device random;
        for (int attempt = 0;; ++attempt) {
            char suffix[32];
            std::snprintf(suffix, sizeof suffix, ".new-%08x", static_cast<unsigned>(random()));
            const std::string path = target + suffix;
            m_fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (m_fd >= 0) {
                m_path = path;
                return;
            }
            if (errno != EEXIST && errno != EINTR) throw IndexError::fromErrno(errno);
            if (attempt == 100) throw IndexError::fromErrno(EEXIST);
        }
    }
    ~TempIndexFile() {
        if (m_fd >= 0) ::close(m_fd);
        if (!m_path.empty()) ::unlink(m_path.c_str());
    }
    TempIndexFile(const TempIndexFile&) = delete;
    TempIndexFile& operator=(const TempIndexFile&) = delete;

    int fd() const { return m_fd; }

    void commit(const std::string& target) {
        const int fd = m_fd;
        m_fd = -1;
        if (::close(fd) != 0 && errno != EINTR) throw IndexError::fromErrno(errno);
        if (::rename(m_path.c_str(), target.c_str()) != 0) throw IndexError::fromErrno(errno);
        m_path.clear();
    }

private:
    int m_fd = -1;
    std::string m_path;
};

int openDriveRoot(const std::string& folder) {
    int fd;
    do {
        fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

}  // namespace

unsigned defaultBuildThreads() {
    // The cores this process may run on (taskset narrows them), else all of them.
    unsigned cores = 0;
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) == 0) cores = static_cast<unsigned>(CPU_COUNT(&set));
    if (cores == 0) cores = std::thread::hardware_concurrency();
    return cores == 0 ? 1 : (cores < 16 ? cores : 16);
}

std::string missingDriveMessage(char letter) {
    std::string text = "Drive \"";
    text.push_back(letter);
    text += ":\" does not exist, removed from Kavro.ini";
    return text;
}

BuildResult RebuildIndex(BuildRequest& request) {
    static const BuildHooks kDefaults;
    const BuildHooks& hooks = request.hooks ? *request.hooks : kDefaults;

    TempIndexFile temp(request.indexPath);
    std::unique_ptr<OutputSink> output =
        hooks.makeOutput ? hooks.makeOutput(temp.fd()) : std::make_unique<FdOutput>(temp.fd());
    RecordWriter writer(*output, hooks.maxIndexBytes);
    // One thread walks as the plain depth-first walk; more threads write the same bytes.
    const unsigned threads = request.threads ? request.threads : defaultBuildThreads();
    const ExcludeRules* exclude =
        request.exclude && !request.exclude->empty() ? request.exclude : nullptr;
    DriveWalker walker(writer, request.progress, hooks.openFolder, exclude);
    ParallelWalker parallel(writer, request.progress, hooks.openFolder, threads, exclude);

    BuildResult result;
    const std::string drives = request.drives;
    std::string kept;
    std::size_t i = 0;
    try {
        for (; i < drives.size(); ++i) {
            const char letter = drives[i];
            if (letter == ' ') continue;  // blanks are dropped from Drives
            const std::optional<std::string> folder =
                request.resolveDrive ? request.resolveDrive(letter) : std::nullopt;
            const int rootFd = folder ? openDriveRoot(*folder) : -1;
            if (rootFd < 0) {
                if (request.onMissingDrive) request.onMissingDrive(letter);
                continue;
            }
            if (request.progress) {
                request.progress->setDrive(letter);
                request.progress->setFolder(std::string());
            }
            const std::string rootName{letter, ':', '\\'};
            int32_t rootPosition;
            try {
                rootPosition = writer.WriteFolderRec(rootName, -1);
            } catch (...) {
                ::close(rootFd);
                throw;
            }
            if (request.progress) request.progress->addFolders(1);
            const WalkStats stats = threads > 1 ? parallel.walk(rootFd, rootPosition, rootName)
                                                : walker.walk(rootFd, rootPosition, rootName);
            result.unreadable += stats.unreadable;
            kept.push_back(letter);
        }
        writer.flush();
        output->finish();
        temp.commit(request.indexPath);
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
