/*
 * Walks one drive with an explicit stack of open folders and writes a record for each sub-folder
 * it lists. A folder's names are read in one go onto the end of a shared string, and its frame
 * keeps a cursor into them. Each turn of the loop takes the next name of the top frame, records
 * it, then tries to enter it, which pushes a new frame. An exhausted frame is popped and its names
 * are cut off, so the string grows and shrinks with the stack.
 */
#include "DriveWalker.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "BuildHooks.h"
#include "FolderListing.h"
#include "IndexBuilder.h"
#include "IndexError.h"
#include "RecordWriter.h"

namespace kavro {

namespace {

// The progress text is refreshed once per this many folders, which keeps it cheap.
constexpr uint64_t kReportEvery = 256;

}  // namespace

// Returns the error as a negative number, so callers need not read errno. O_NOFOLLOW makes a
// folder that was swapped for a symbolic link after the listing fail to open.
int openSubFolder(int dirFd, const char* name) {
    int fd;
    do {
        fd = ::openat(dirFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    return fd < 0 ? -errno : fd;
}

DriveWalker::DriveWalker(RecordWriter& writer, BuildProgress* progress, OpenFolder openFolder,
                         const ExcludeRules* exclude)
    : m_writer(writer),
      m_progress(progress),
      m_openFolder(openFolder ? std::move(openFolder) : OpenFolder(openSubFolder)),
      m_exclude(exclude),
      m_dirents(kDirentBufferBytes) {}

DriveWalker::~DriveWalker() { closeAll(); }

void DriveWalker::closeAll() {
    for (Frame& f : m_stack) {
        // A frame below the top may hold -1, its descriptor having been given up to stay within
        // the budget.
        if (f.fd >= 0) ::close(f.fd);
        f.fd = -1;
    }
    m_stack.clear();
    m_openCount = 0;
}

std::string_view DriveWalker::nameAt(std::size_t offset) const {
    // Read as unsigned, or a name of 200 bytes would give a negative length where char is signed.
    // The view points into m_names and is void once that grows.
    const std::size_t len = static_cast<unsigned char>(m_names[offset]);
    return std::string_view(m_names.data() + offset + 1, len);
}

void DriveWalker::listFolder(Frame& frame) {
    frame.namesBegin = m_names.size();
    frame.cursor = frame.namesBegin;
    bool broke = false;
    appendSubFolderNames(frame.fd, m_dirents, m_names, broke, m_exclude, frame.dev, frame.ino);
    if (broke) ++m_stats.unreadable;  // listed up to here; the rest cannot be read
}

void DriveWalker::countUnreadable(int err) { countUnreadableFolder(err, m_stats.unreadable); }

void DriveWalker::reportProgress(const Frame& frame) {
    if (++m_sinceReport < kReportEvery) return;
    if (m_progress) {
        m_progress->addFolders(m_sinceReport);
        // m_path may still end in a child that was already left, so it is cut to this frame's own
        // length. The text shown is the parent of the folder just recorded.
        m_progress->setFolder(m_path.substr(0, frame.pathLength));
    }
    m_sinceReport = 0;
}

WalkStats DriveWalker::walk(int rootFd, int32_t rootPosition, const std::string& rootName) {
    closeAll();
    m_names.clear();
    m_stats = {};
    m_sinceReport = 0;
    m_path = rootName;

    m_budget = std::clamp(folderDescriptorBudget(), kMinFoldersPerWalk, kMaxFoldersPerWalk);

    struct stat st {};
    if (::fstat(rootFd, &st) != 0) {
        // Saved first, because close() may overwrite errno.
        const int err = errno;
        ::close(rootFd);
        countUnreadable(err);
        return m_stats;
    }
    Frame root;
    root.fd = rootFd;
    root.dev = st.st_dev;
    root.ino = st.st_ino;
    root.position = rootPosition;
    root.pathLength = m_path.size();
    m_stack.push_back(root);
    m_openCount = 1;
    if (m_progress) m_progress->setFolder(m_path);
    listFolder(m_stack.back());
    const dev_t drive = st.st_dev;

    while (!m_stack.empty()) {
        const std::size_t top = m_stack.size() - 1;
        Frame& f = m_stack[top];
        const std::size_t listEnd =
            top + 1 < m_stack.size() ? m_stack[top + 1].namesBegin : m_names.size();
        if (f.cursor >= listEnd) {
            if (f.fd >= 0) {
                ::close(f.fd);
                --m_openCount;
            }
            // Names of deeper folders are gone by now, so this frame's list is the tail of the
            // string and can simply be cut off.
            m_names.resize(f.namesBegin);
            m_stack.pop_back();
            continue;
        }
        const std::size_t nameOffset = f.cursor;
        const std::string_view name = nameAt(nameOffset);
        // Moved on before any of the early exits below, so a folder that fails is not tried again.
        // A name of 3 bytes at offset 10 puts the cursor at 14.
        f.cursor += 1 + name.size();

        // Recorded before it is opened, so an unreadable folder or a mount point still has its
        // record. The position returned becomes the parent link of its own sub-folders.
        const int32_t position = m_writer.WriteFolderRec(name, f.position);
        ++m_stats.folders;
        reportProgress(f);

        const auto nameAtOffset = [this](std::size_t offset) { return nameAt(offset); };
        // The parent may have been closed while the walk was deeper, and openat below needs its
        // descriptor.
        if (const int err = reopenFolder(m_stack, top, m_openCount, m_budget, nameAtOffset)) {
            countUnreadable(err);
            continue;
        }
        makeRoomForFolder(m_stack, m_openCount, m_budget, top);
        // The stored name is followed by the next length byte, not a NUL, so the system call needs
        // a copy.
        const std::string childName(name);
        const int fd = m_openFolder(m_stack[top].fd, childName.c_str());
        if (fd < 0) {
            countUnreadable(-fd);  // permission denied, vanished, replaced by a link ...
            continue;
        }
        struct stat cst {};
        if (::fstat(fd, &cst) != 0) {
            const int err = errno;
            ::close(fd);
            countUnreadable(err);
            continue;
        }
        if (cst.st_dev != drive) {
            ::close(fd);  // a mount point: recorded, not entered
            continue;
        }
        Frame child;
        child.fd = fd;
        child.dev = cst.st_dev;
        child.ino = cst.st_ino;
        child.position = position;
        // The offset is enough to find the name again when this folder must be reopened from its
        // parent.
        child.ownName = nameOffset;
        const std::size_t parentPath = m_stack[top].pathLength;
        // Drops what an earlier sibling left. The root already ends in a backslash: "C:\" plus "a"
        // gives "C:\a", and only from there on is one added, as in "C:\a\b".
        m_path.resize(parentPath);
        if (top > 0) m_path.push_back('\\');
        m_path.append(childName);
        child.pathLength = m_path.size();
        // May move the frames in memory, so the reference f must not be used after this.
        m_stack.push_back(child);
        ++m_openCount;
        listFolder(m_stack.back());
    }
    // Hands over the rest below a full batch: of 600 folders, two reports covered 512 and 88
    // remain.
    if (m_progress && m_sinceReport > 0) m_progress->addFolders(m_sinceReport);
    m_sinceReport = 0;
    return m_stats;
}

}  // namespace kavro
