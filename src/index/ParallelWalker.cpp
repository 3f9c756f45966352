#include "ParallelWalker.h"

#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <string_view>
#include <thread>
#include <vector>

#include "BuildHooks.h"
#include "FolderListing.h"
#include "IndexBuilder.h"
#include "IndexError.h"
#include "IndexFile.h"
#include "RecordCursor.h"
#include "RecordFormat.h"
#include "RecordWriter.h"
#include "posix/UniqueFd.h"

namespace kavro {

namespace {

// Each thread adds to the progress once per this many folders, which keeps it cheap.
constexpr uint64_t kReportEvery = 256;
// The segment that is first in file order writes itself out in pieces of about this size, and the
// others move theirs to the spill file, so a walk holds about this much per thread in memory.
constexpr std::size_t kStreamBytes = 128 * 1024;
// The free space a filesystem needs before the waiting segments may go to a spill file there.
constexpr uint64_t kSpillRoom = uint64_t(256) << 20;
// Parent field of a segment's top-level records: the folder the segment belongs to, which lies
// in an earlier segment (or is the drive root).
constexpr int32_t kExternalParent = INT32_MIN;

// A run of records in file order, made by one thread. Parent fields hold positions relative to
// the segment's first byte, or kExternalParent.
struct Segment {
    std::string bytes;
    int64_t flushed = 0;  // bytes already written out
    // Pieces moved to the spill file (offset, size), in order; they come before bytes.
    std::vector<std::pair<int64_t, std::size_t>> spilled;
    int64_t spilledBytes = 0;
    // The external parent: position extPos in extOwner, or the absolute extPos without owner.
    std::shared_ptr<Segment> extOwner;
    int64_t extPos = 0;
    int64_t base = -1;  // file position of the first byte, known once all earlier parts are out
    std::atomic<bool> isHead{false};
    bool finished = false;
    std::shared_ptr<Segment> next;

    int64_t size() const { return flushed + spilledBytes + static_cast<int64_t>(bytes.size()); }
};

// A file without a name beside the index where the segments that wait for earlier ones keep
// their records, however many there are. Each piece is written at its own offset, so the threads
// need no lock to spill; the pages go to the page cache, which the kernel may write back and drop.
class SpillFile final {
  public:
    // The file in folder, or none where the filesystem cannot make nameless files or has little
    // room: the file only saves memory, and the index itself must never run short of disk for it.
    static std::unique_ptr<SpillFile> open(const std::string& folder) {
        struct statvfs fs {};
        if (::statvfs(folder.c_str(), &fs) != 0 ||
            static_cast<uint64_t>(fs.f_bavail) * fs.f_frsize < kSpillRoom)
            return nullptr;
        int fd;
        do {
            fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
        } while (fd < 0 && errno == EINTR);
        if (fd < 0) return nullptr;
        return std::make_unique<SpillFile>(fd);
    }
    explicit SpillFile(int fd) : m_fd(fd) {}
    SpillFile(const SpillFile&) = delete;
    SpillFile& operator=(const SpillFile&) = delete;

    // Moves the segment's bytes to the file. The file only saves memory: once a write fails (a
    // disk with room for the index but not for it as well), the bytes stay in memory, as do all
    // later ones, and the build goes on.
    void moveOut(Segment& segment) {
        if (m_failed.load(std::memory_order_relaxed)) return;
        const std::string& bytes = segment.bytes;
        const int64_t at = m_end.fetch_add(static_cast<int64_t>(bytes.size()));
        for (std::size_t done = 0; done < bytes.size();) {
            const ssize_t n = ::pwrite(m_fd.get(), bytes.data() + done, bytes.size() - done,
                                       static_cast<off_t>(at + static_cast<int64_t>(done)));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                m_failed.store(true, std::memory_order_relaxed);
                release(at, done);
                return;
            }
            done += static_cast<std::size_t>(n);
        }
        segment.spilled.emplace_back(at, bytes.size());
        segment.spilledBytes += static_cast<int64_t>(bytes.size());
        segment.bytes.clear();
    }

    // Gives the disk space of a piece back once it has been read back (or half written), so that
    // the file and the index together take about the index's size at any time.
    void release(int64_t at, std::size_t size) const {
        if (size > 0)
            ::fallocate(m_fd.get(), FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE,
                        static_cast<off_t>(at), static_cast<off_t>(size));
    }

    void read(int64_t at, std::size_t size, std::string& into) const {
        into.resize(size);
        for (std::size_t done = 0; done < size;) {
            const ssize_t n = ::pread(m_fd.get(), into.data() + done, size - done,
                                      static_cast<off_t>(at + static_cast<int64_t>(done)));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) throw IndexError::fromErrno(n < 0 ? errno : EIO);
            done += static_cast<std::size_t>(n);
        }
    }

  private:
    UniqueFd m_fd;
    std::atomic<int64_t> m_end{0};
    std::atomic<bool> m_failed{false};
};

// Keeps the segments in file order and writes out each one as soon as all earlier ones are
// complete. Whoever completes a segment does the writing; there is no consumer thread.
class Assembler final {
  public:
    Assembler(RecordWriter& writer, std::shared_ptr<Segment> first, const SpillFile* spill)
        : m_writer(writer), m_spill(spill), m_head(std::move(first)) {
        becomeHead(*m_head);
    }
    // A failed walk leaves segments that point at each other (next, extOwner); the chain is
    // undone here, one segment after the other.
    ~Assembler() {
        std::shared_ptr<Segment> s = std::move(m_head);
        while (s) {
            s->extOwner.reset();
            std::shared_ptr<Segment> next = std::move(s->next);
            s = std::move(next);
        }
    }
    Assembler(const Assembler&) = delete;
    Assembler& operator=(const Assembler&) = delete;

    // Places segment right after previous. Its external parent is previous's own (inherit) or
    // the record at position ownPosition of previous.
    void insertAfter(const std::shared_ptr<Segment>& previous, std::shared_ptr<Segment> segment,
                     bool inherit, int64_t ownPosition) {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (inherit) {
            segment->extOwner = previous->extOwner;
            segment->extPos = previous->extPos;
        } else {
            segment->extOwner = previous;
            segment->extPos = ownPosition;
        }
        segment->next = std::move(previous->next);
        previous->next = std::move(segment);
    }

    // Only the owner of the head segment calls this, while the segment is still growing.
    void streamHead(Segment& segment) {
        std::lock_guard<std::mutex> lock(m_mutex);
        writeOut(segment);
    }

    void finish(Segment& segment) {
        std::lock_guard<std::mutex> lock(m_mutex);
        segment.finished = true;
        while (m_head && m_head->finished) {
            writeOut(*m_head);
            std::string().swap(m_head->bytes);
            std::shared_ptr<Segment> next = std::move(m_head->next);
            m_head = std::move(next);
            if (m_head) becomeHead(*m_head);
        }
    }

  private:
    void becomeHead(Segment& segment) {
        segment.base = m_writer.position();
        if (segment.extOwner) {
            segment.extPos += segment.extOwner->base;
            segment.extOwner.reset();
        }
        segment.isHead.store(true, std::memory_order_release);
    }

    void writeOut(Segment& segment) {
        for (const auto& [at, size] : segment.spilled) {
            m_spill->read(at, size, m_spilled);
            m_spill->release(at, size);
            writeRecords(segment, m_spilled);
            segment.spilledBytes -= static_cast<int64_t>(size);
        }
        segment.spilled.clear();
        writeRecords(segment, segment.bytes);
        segment.bytes.clear();
    }

    void writeRecords(Segment& segment, const std::string& bytes) {
        RecordCursor cursor(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
        while (cursor.readNext()) {
            const int32_t relative = cursor.parent();
            const int64_t parent =
                relative == kExternalParent ? segment.extPos : segment.base + relative;
            m_writer.WriteFolderRec(cursor.name(), static_cast<int32_t>(parent));
        }
        segment.flushed += static_cast<int64_t>(bytes.size());
    }

    RecordWriter& m_writer;
    const SpillFile* m_spill;
    std::string m_spilled;  // a piece read back from the spill file
    std::mutex m_mutex;
    std::shared_ptr<Segment> m_head;
};

// A folder whose remaining sub-folders one thread is to visit, with everything below them. It
// names the folder by its path below the drive's root, which the receiving thread opens: each
// thread has a descriptor table of its own, so no descriptor can be handed over.
struct Task {
    std::shared_ptr<Segment> segment;
    std::string relative;  // the folder's native path below the root; empty for the root
    dev_t dev = 0;
    ino_t ino = 0;
    bool isDriveRoot = false;
    bool needsListing = false;  // names not read yet
    std::string path;           // drive-form path of the folder
    std::string names;          // sub-folders to visit: length byte + name each
    std::size_t count = 0;      // how many names
};

// What the threads of one walk share.
struct SharedWalk {
    SharedWalk(RecordWriter& writer, std::shared_ptr<Segment> first,
               std::unique_ptr<SpillFile> spillFile)
        : spill(std::move(spillFile)), assembler(writer, std::move(first), spill.get()) {}

    // Idle threads that have no task waiting for them; busy threads split work while it is > 0.
    void updateWanted() {
        wanted.store(static_cast<int>(idle) - static_cast<int>(queue.size()),
                     std::memory_order_relaxed);
    }

    std::unique_ptr<SpillFile> spill;  // none: waiting segments stay in memory
    Assembler assembler;
    std::size_t streamBytes = kStreamBytes;
    int rootFd = -1;  // the drive's root, open in every thread's table under this number
    const ParallelWalker::OpenFolder* openFolder = nullptr;  // a test seam, called one at a time
    std::mutex openFolderMutex;
    BuildProgress* progress = nullptr;
    const ExcludeRules* exclude = nullptr;
    dev_t drive = 0;
    std::size_t maxOpenPerThread = kMaxFoldersPerWalk;
    unsigned threads = 1;

    std::mutex mutex;
    std::condition_variable wake;
    std::deque<Task> queue;
    unsigned idle = 0;
    bool done = false;
    std::exception_ptr error;
    std::atomic<bool> failed{false};
    std::atomic<int> wanted{0};
};

class Worker final {
  public:
    // ownTable: the thread that runs it takes a descriptor table of its own, a copy of the
    // process's, so that its opens and closes do not wait for the other threads' on the one
    // table's lock.
    Worker(SharedWalk& walk, bool ownTable)
        : m_walk(walk), m_ownTable(ownTable), m_dirents(kDirentBufferBytes) {}
    Worker(const Worker&) = delete;
    Worker& operator=(const Worker&) = delete;
    ~Worker() { closeAll(); }

    void run() {
        // Without a table of its own (the call is refused) the thread shares the process's, which
        // is slower but walks the same.
        if (m_ownTable) ::unshare(CLONE_FILES);
        Task task;
        while (nextTask(task)) {
            try {
                runTask(task);
            } catch (...) {
                closeAll();
                std::lock_guard<std::mutex> lock(m_walk.mutex);
                if (!m_walk.error) m_walk.error = std::current_exception();
                m_walk.failed.store(true);
                m_walk.done = true;
                m_walk.wake.notify_all();
            }
        }
    }

    const WalkStats& stats() const { return m_stats; }

  private:
    struct Frame {
        UniqueFd fd;  // none while closed to stay within the thread's descriptor budget
        dev_t dev = 0;
        ino_t ino = 0;
        int32_t position = kExternalParent;  // the folder's record, relative to the segment
        std::size_t namesBegin = 0;          // this folder's sub-folder names in m_names
        std::size_t cursor = 0;
        std::size_t end = 0;
        std::size_t left = 0;     // names in [cursor, end)
        std::size_t ownName = 0;  // offset of this folder's own name in its parent's list
        std::size_t pathLength = 0;
        bool isDriveRoot = false;
    };

    bool nextTask(Task& task) {
        std::unique_lock<std::mutex> lock(m_walk.mutex);
        ++m_walk.idle;
        m_walk.updateWanted();
        while (m_walk.queue.empty() && !m_walk.done) {
            if (m_walk.idle == m_walk.threads) {
                m_walk.done = true;  // nobody is left who could make more work
                m_walk.wake.notify_all();
                break;
            }
            m_walk.wake.wait(lock);
        }
        --m_walk.idle;
        if (m_walk.done || m_walk.queue.empty()) {
            m_walk.updateWanted();
            return false;
        }
        task = std::move(m_walk.queue.front());
        m_walk.queue.pop_front();
        m_walk.updateWanted();
        return true;
    }

    void closeAll() {
        m_stack.clear();
        m_openCount = 0;
    }

    std::string_view nameAt(std::size_t offset) const {
        const std::size_t len = static_cast<unsigned char>(m_names[offset]);
        return std::string_view(m_names.data() + offset + 1, len);
    }

    int openChild(int dirFd, const char* name) {
        if (!m_walk.openFolder) return openSubFolder(dirFd, name);
        std::lock_guard<std::mutex> lock(m_walk.openFolderMutex);
        return (*m_walk.openFolder)(dirFd, name);
    }

    void listFolder(Frame& frame) {
        frame.namesBegin = m_names.size();
        frame.cursor = frame.namesBegin;
        bool broke = false;
        frame.left += appendSubFolderNames(frame.fd.get(), m_dirents, m_names, broke,
                                           m_walk.exclude, frame.dev, frame.ino);
        if (broke) ++m_stats.unreadable;  // listed up to here; the rest cannot be read
        frame.end = m_names.size();
    }

    // Reopens the folder of frame index (and any closed frame above it) from the nearest open
    // ancestor; the task's own folder is never closed while the task runs.
    int ensureOpen(std::size_t index) {
        if (!m_stack[0].fd.valid()) return m_taskError;  // then no frame was entered above it
        const auto nameAtOffset = [this](std::size_t offset) { return nameAt(offset); };
        return reopenFolder(m_stack, index, m_openCount, m_walk.maxOpenPerThread, nameAtOffset);
    }

    void countUnreadable(int err) { countUnreadableFolder(err, m_stats.unreadable); }

    void reportProgress(const Frame& frame) {
        if (++m_sinceReport < kReportEvery) return;
        if (m_walk.progress) {
            m_walk.progress->addFolders(m_sinceReport);
            m_walk.progress->setFolder(m_path.substr(0, frame.pathLength));
        }
        m_sinceReport = 0;
    }

    // Hands the later half of the shallowest folder's unvisited sub-folders to an idle thread.
    void maybeSplit() {
        if (m_walk.wanted.load(std::memory_order_relaxed) <= 0) return;
        if (m_walk.wanted.fetch_sub(1, std::memory_order_relaxed) <= 0) {
            m_walk.wanted.fetch_add(1, std::memory_order_relaxed);
            return;
        }
        if (!split()) m_walk.wanted.fetch_add(1, std::memory_order_relaxed);
    }

    // The thread keeps at least one sub-folder to visit, so that a chain of single folders is not
    // handed back and forth at every level.
    bool split() {
        std::size_t i = 0;
        while (i < m_stack.size() && m_stack[i].left == 0) ++i;
        if (i == m_stack.size()) return false;
        std::size_t deeper = 0;
        for (std::size_t j = i + 1; j < m_stack.size(); ++j) deeper += m_stack[j].left;
        const std::size_t pending = m_stack[i].left;
        const std::size_t keep = deeper > 0 ? pending / 2 : (pending + 1) / 2;
        if (keep == pending) return false;
        std::size_t mid = m_stack[i].cursor;
        for (std::size_t k = keep; k > 0; --k) mid += 1 + nameAt(mid).size();
        Frame& f = m_stack[i];

        Task task;
        task.segment = std::make_shared<Segment>();
        task.relative = m_relative;
        for (std::size_t j = 1; j <= i; ++j) {
            if (!task.relative.empty()) task.relative.push_back('/');
            task.relative.append(nameAt(m_stack[j].ownName));
        }
        task.dev = f.dev;
        task.ino = f.ino;
        task.isDriveRoot = f.isDriveRoot;
        task.path = m_path.substr(0, f.pathLength);
        task.names = m_names.substr(mid, f.end - mid);
        task.count = pending - keep;
        m_walk.assembler.insertAfter(m_segment, task.segment, f.position == kExternalParent,
                                     f.position);
        f.end = mid;
        f.left = keep;
        {
            std::lock_guard<std::mutex> lock(m_walk.mutex);
            m_walk.queue.push_back(std::move(task));
            m_walk.updateWanted();
        }
        m_walk.wake.notify_one();
        return true;
    }

    // The walk of one task: the task's folder, then every folder below the sub-folders it holds.
    void runTask(Task& task) {
        pushTaskFolder(task);
        while (!m_stack.empty()) {
            if (m_walk.failed.load(std::memory_order_relaxed)) {
                closeAll();
                return;
            }
            maybeSplit();
            if (m_stack.back().cursor < m_stack.back().end)
                visitNextSubFolder();
            else
                leaveFolder();
        }
        if (m_walk.progress && m_sinceReport > 0) m_walk.progress->addFolders(m_sinceReport);
        m_sinceReport = 0;
        std::shared_ptr<Segment> segment = std::move(m_segment);
        // A finished part that waits for an earlier one waits in the spill file.
        if (m_walk.spill && !segment->bytes.empty() &&
            !segment->isHead.load(std::memory_order_acquire)) {
            m_walk.spill->moveOut(*segment);
            std::string().swap(segment->bytes);
        }
        m_walk.assembler.finish(*segment);
    }

    // Opens the task's folder in this thread's table. When it cannot be opened any more (gone,
    // replaced), its sub-folders are recorded and counted as unreadable, as when a walk cannot
    // reopen a folder it closed.
    void pushTaskFolder(Task& task) {
        m_segment = std::move(task.segment);
        m_names = std::move(task.names);
        m_path = std::move(task.path);
        m_relative = std::move(task.relative);
        Frame root;
        const int fd = m_relative.empty()
                           ? duplicateFolder(m_walk.rootFd)
                           : openFolderBelow(m_walk.rootFd, m_relative, task.dev, task.ino);
        m_taskError = fd < 0 ? -fd : 0;
        if (fd < 0 && !isUnreadableFolderError(m_taskError))
            throw IndexError::fromErrno(m_taskError);
        if (fd >= 0) root.fd.reset(fd);
        root.dev = task.dev;
        root.ino = task.ino;
        root.end = m_names.size();
        root.left = task.count;
        root.pathLength = m_path.size();
        root.isDriveRoot = task.isDriveRoot;
        m_openCount = root.fd.valid() ? 1 : 0;
        m_stack.push_back(std::move(root));
        if (task.needsListing && m_openCount > 0) {
            if (m_walk.progress) m_walk.progress->setFolder(m_path);
            listFolder(m_stack.back());
        }
    }

    void leaveFolder() {
        Frame& f = m_stack.back();
        if (f.fd.valid()) {
            f.fd.reset();
            --m_openCount;
        }
        m_names.resize(f.namesBegin);
        m_stack.pop_back();
    }

    // The step of the walk: records the deepest folder's next sub-folder and enters it, unless it
    // cannot be read or lies on another filesystem.
    void visitNextSubFolder() {
        const std::size_t top = m_stack.size() - 1;
        Frame& f = m_stack[top];
        const std::size_t nameOffset = f.cursor;
        const std::string_view name = nameAt(nameOffset);
        f.cursor += 1 + name.size();
        --f.left;
        const bool lastChild = f.cursor >= f.end;

        const int64_t position = m_segment->size();
        appendRecord(m_segment->bytes, name, f.position);
        ++m_stats.folders;
        reportProgress(f);
        if (m_segment->bytes.size() >= m_walk.streamBytes) {
            if (m_segment->isHead.load(std::memory_order_acquire))
                m_walk.assembler.streamHead(*m_segment);
            else if (m_walk.spill)
                m_walk.spill->moveOut(*m_segment);
        }

        if (const int err = ensureOpen(top)) {
            countUnreadable(err);
            return;
        }
        makeRoomForFolder(m_stack, m_openCount, m_walk.maxOpenPerThread, top);
        char childName[kMaxNameBytes + 1];
        std::memcpy(childName, name.data(), name.size());
        childName[name.size()] = '\0';
        const int fd = openChild(m_stack[top].fd.get(), childName);
        if (fd < 0) {
            countUnreadable(-fd);  // permission denied, vanished, replaced by a link ...
            return;
        }
        Frame child;
        child.fd.reset(fd);
        struct stat st {};
        if (::fstat(fd, &st) != 0) {
            countUnreadable(errno);
            return;
        }
        if (st.st_dev != m_walk.drive) return;  // a mount point: recorded, not entered
        if (lastChild && top > 0) {
            m_stack[top].fd.reset();  // nothing more to open in it
            --m_openCount;
        }
        child.dev = st.st_dev;
        child.ino = st.st_ino;
        child.position = static_cast<int32_t>(position);
        child.ownName = nameOffset;
        m_path.resize(m_stack[top].pathLength);
        if (!m_stack[top].isDriveRoot) m_path.push_back('\\');
        m_path.append(name);
        child.pathLength = m_path.size();
        m_stack.push_back(std::move(child));
        ++m_openCount;
        listFolder(m_stack.back());
    }

    SharedWalk& m_walk;
    bool m_ownTable;
    std::vector<char> m_dirents;
    std::vector<Frame> m_stack;
    std::shared_ptr<Segment> m_segment;
    std::string m_names;     // length byte + name, per listed sub-folder, frame after frame
    std::string m_path;      // drive-form path of the deepest frame
    std::string m_relative;  // the task folder's native path below the root
    int m_taskError = 0;     // why the task's folder could not be opened
    std::size_t m_openCount = 0;
    uint64_t m_sinceReport = 0;
    WalkStats m_stats;
};

}  // namespace

void ParallelWalker::spillBeside(const std::string& indexPath, std::size_t pieceBytes) {
    const std::size_t slash = indexPath.rfind('/');
    m_spillFolder = slash == std::string::npos ? "." : indexPath.substr(0, slash + 1);
    m_pieceBytes = pieceBytes;
}

ParallelWalker::ParallelWalker(RecordWriter& writer, BuildProgress* progress, OpenFolder openFolder,
                               unsigned threads, const ExcludeRules* exclude)
    : m_writer(writer),
      m_progress(progress),
      m_openFolder(std::move(openFolder)),
      m_threads(std::max(1u, threads)),
      m_exclude(exclude) {}

WalkStats ParallelWalker::walk(int rootFd, int32_t rootPosition, const std::string& rootName) {
    WalkStats total;
    // Every thread opens its folders from the root, which stays open until the walk ends: the
    // threads that take tables of their own get it in their copies, under the same number.
    const UniqueFd root(rootFd);
    struct stat st {};
    if (::fstat(rootFd, &st) != 0) {
        countUnreadableFolder(errno, total.unreadable);
        return total;
    }
    // Each thread holds at most maxOpenPerThread descriptors, and one more while it opens its
    // task's folder. A low limit means fewer threads, never fewer folders.
    const std::size_t budget = folderDescriptorBudget();
    const std::size_t fitting = std::max<std::size_t>(1, budget / (kMinFoldersPerWalk + 1));
    const unsigned threadCount = static_cast<unsigned>(std::min<std::size_t>(m_threads, fitting));
    auto first = std::make_shared<Segment>();
    first->extPos = rootPosition;
    // Before any thread takes its own table, so that every one has the spill file.
    SharedWalk walk(
        m_writer, first,
        threadCount > 1 && !m_spillFolder.empty() ? SpillFile::open(m_spillFolder) : nullptr);
    if (m_pieceBytes > 0) walk.streamBytes = m_pieceBytes;
    walk.rootFd = rootFd;
    walk.openFolder = m_openFolder ? &m_openFolder : nullptr;
    walk.progress = m_progress;
    walk.exclude = m_exclude;
    walk.drive = st.st_dev;
    walk.threads = threadCount;
    const std::size_t perThread = budget / threadCount;  // 0 when almost nothing is free
    walk.maxOpenPerThread = std::clamp<std::size_t>(perThread > 0 ? perThread - 1 : 0,
                                                    kMinFoldersPerWalk, kMaxFoldersPerWalk);

    Task task;
    task.segment = std::move(first);
    task.dev = st.st_dev;
    task.ino = st.st_ino;
    task.isDriveRoot = true;
    task.needsListing = true;
    task.path = rootName;
    walk.queue.push_back(std::move(task));

    std::vector<std::unique_ptr<Worker>> workers;
    // The calling thread keeps the process's table: what it opens later is everyone's.
    for (unsigned i = 0; i < threadCount; ++i)
        workers.push_back(std::make_unique<Worker>(walk, i > 0));
    std::vector<std::thread> threads;
    try {
        for (unsigned i = 1; i < threadCount; ++i)
            threads.emplace_back([&workers, i] { workers[i]->run(); });
    } catch (...) {
        // Fewer threads than asked for: the ones that started finish the walk.
        std::lock_guard<std::mutex> lock(walk.mutex);
        walk.threads = static_cast<unsigned>(threads.size()) + 1;
    }
    workers[0]->run();
    for (std::thread& t : threads) t.join();
    if (walk.error) std::rethrow_exception(walk.error);
    for (const auto& w : workers) {
        total.folders += w->stats().folders;
        total.unreadable += w->stats().unreadable;
    }
    return total;
}

}  // namespace kavro
