#include "FolderTree.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <exception>
#include <mutex>
#include <thread>
#include <unordered_map>

#include "index/BuildHooks.h"
#include "index/FolderListing.h"
#include "index/IndexError.h"
#include "index/RecordWriter.h"
#include "posix/UniqueFd.h"

namespace kavro {

namespace {

static_assert(sizeof(FolderTree::Node) == 32);

constexpr uint32_t kNone = UINT32_MAX;
// The nodes one checking thread takes at a time.
constexpr uint32_t kCheckChunk = 2048;
// What a check compares: the type (a folder replaced by a file), the identity and the times.
constexpr unsigned kStatxMask = STATX_TYPE | STATX_INO | STATX_MTIME | STATX_CTIME;

int64_t nanoseconds(const struct timespec& t) {
    return static_cast<int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}
int64_t nanoseconds(const struct statx_timestamp& t) {
    return static_cast<int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

// Runs work on count threads, the calling one among them. Each started thread takes a
// descriptor table of its own (a copy of the process's), so that its opens and closes do not
// wait for the others' on the one table's lock; a thread that cannot be started leaves its share
// to the others.
template <class Work>
void onThreads(unsigned count, const Work& work) {
    std::vector<std::thread> pool;
    try {
        for (unsigned i = 1; i < count; ++i)
            pool.emplace_back([&work] {
                ::unshare(CLONE_FILES);
                work();
            });
    } catch (...) {
        // Fewer threads do the same work.
    }
    work();
    for (std::thread& t : pool) t.join();
}

int64_t nowNs() {
    struct timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return nanoseconds(now);
}

// The flags of one folder whose statx answered rc (0 or -1) with sx, on the drive of device
// drive.
uint8_t compare(const FolderTree::Node& n, int rc, const struct statx& sx, uint64_t drive,
                bool& parentToo) {
    using State = FolderTree::State;
    if (rc != 0 || !S_ISDIR(sx.stx_mode)) {
        parentToo = true;  // gone or replaced by something that is not a folder
        return FolderTree::kRewalk;
    }
    if (n.state == State::Unreadable) {
        // Tried again only when its times say something changed (its permissions, its owner,
        // what it holds): trying every time would write the index anew at every pass for the
        // folders a user may not read, which every system has.
        const bool same =
            n.stamp != 0 && sx.stx_ino == n.ino &&
            makedev(sx.stx_dev_major, sx.stx_dev_minor) == drive &&
            n.stamp == FolderTree::timeStamp(nanoseconds(sx.stx_mtime), nanoseconds(sx.stx_ctime));
        return same ? 0 : FolderTree::kRewalk;
    }
    const uint64_t dev = makedev(sx.stx_dev_major, sx.stx_dev_minor);
    if (dev != (n.state == State::OtherFs ? n.stamp : drive) || sx.stx_ino != n.ino) {
        // Another folder in its place without a change of its parent: a mount or an unmount.
        // The parent's listing decides again, since an excluded folder may have appeared.
        parentToo = true;
        return FolderTree::kRewalk;
    }
    switch (n.state) {
        case State::OtherFs:
            return 0;
        case State::Broken:
            return FolderTree::kList;
        default:
            break;
    }
    if (n.stamp == 0 ||
        n.stamp != FolderTree::timeStamp(nanoseconds(sx.stx_mtime), nanoseconds(sx.stx_ctime)))
        return FolderTree::kList;
    return 0;
}

}  // namespace

// Builds a new tree from an old one and its check: one depth-first pass in the new order, on an
// explicit stack, listing the flagged folders and copying the others.
class TreeRelist final {
  public:
    TreeRelist(const FolderTree& old, const FolderTree::Check& check, const ExcludeRules* exclude,
               int rootFd, int64_t recentNs)
        : m_old(old),
          m_check(check),
          m_exclude(exclude),
          m_rootFd(rootFd),
          m_now(nowNs()),
          m_recentNs(recentNs),
          m_dirents(kDirentBufferBytes) {
        // A pass mostly finds what the last one found: room for that, and no more, is taken.
        m_tree.m_nodes.reserve(old.m_nodes.size() + 64);
        m_tree.m_names.reserve(old.m_names.size() + 1024);
    }

    // A folder at the split depth, entered but not listed: walked on its own afterwards.
    struct Pending {
        uint32_t index;
        std::string relative;  // below the root, names joined by '/'
        dev_t dev;
        ino_t ino;
    };
    void splitAt(std::size_t depth) { m_splitDepth = depth; }
    std::vector<Pending>& pending() { return m_pending; }

    FolderTree run() {
        addNode(std::string_view());
        const uint32_t oldRoot = m_old.size() > 0 ? 0 : kNone;
        if (oldRoot != kNone && flagsOf(oldRoot) == 0) {
            m_driveDev = m_old.m_driveDev;
            m_tree.m_driveDev = m_driveDev;
            reuse(0, oldRoot);
            if (!m_stack.empty()) m_stack.back().fd = m_rootFd;
        } else {
            listRoot(oldRoot);
        }
        while (!m_stack.empty()) {
            Frame& f = m_stack.back();
            uint32_t oldChild = kNone;
            if (f.listed) {
                if (f.cursor >= f.names.size()) {
                    leave();
                    continue;
                }
                const std::size_t len = static_cast<unsigned char>(f.names[f.cursor]);
                m_name.assign(f.names, f.cursor + 1, len);
                f.cursor += 1 + len;
                if (!f.oldByName.empty()) {
                    const auto it = f.oldByName.find(m_name);
                    if (it != f.oldByName.end()) oldChild = it->second;
                }
            } else {
                if (f.oldCursor >= f.oldEnd) {
                    leave();
                    continue;
                }
                oldChild = f.oldCursor;
                f.oldCursor = m_old.node(oldChild).end;
                m_name.assign(m_old.name(oldChild));
            }
            visit(oldChild);
        }
        m_tree.m_nodes[0].end = static_cast<uint32_t>(m_tree.m_nodes.size());
        return std::move(m_tree);
    }

  private:
    using Node = FolderTree::Node;
    using State = FolderTree::State;

    struct Frame {
        uint32_t node = 0;  // in the new tree
        int fd = -1;        // open once needed; owned unless it is the root's
        int error = 0;      // why it could not be opened again
        bool listed = false;
        std::string names;  // listed: length byte + name per sub-folder
        std::size_t cursor = 0;
        uint32_t oldCursor = 0, oldEnd = 0;  // copied: the old children still to visit
        std::unordered_map<std::string_view, uint32_t> oldByName;
    };

    uint8_t flagsOf(uint32_t old) const {
        return m_check.flags ? m_check.flags[old].load(std::memory_order_relaxed) : 0;
    }

    uint32_t addNode(std::string_view name) {
        Node n;
        n.nameOffset = static_cast<uint32_t>(m_tree.m_names.size());
        m_tree.m_names.push_back(static_cast<char>(name.size()));
        m_tree.m_names.append(name);
        m_tree.m_nodes.push_back(n);
        return static_cast<uint32_t>(m_tree.m_nodes.size() - 1);
    }

    void leave() {
        Frame& f = m_stack.back();
        m_tree.m_nodes[f.node].end = static_cast<uint32_t>(m_tree.m_nodes.size());
        if (f.fd >= 0 && f.fd != m_rootFd) ::close(f.fd);
        m_stack.pop_back();
    }

    // The new node index keeps what old held, with the old children still to be visited.
    void reuse(uint32_t index, uint32_t old) {
        const Node& o = m_old.node(old);
        Node& n = m_tree.m_nodes[index];
        const uint32_t offset = n.nameOffset;
        n = o;
        n.nameOffset = offset;
        n.end = index + 1;
        if (o.end > old + 1) {
            Frame f;
            f.node = index;
            f.oldCursor = old + 1;
            f.oldEnd = o.end;
            m_stack.push_back(std::move(f));
        }
    }

    void setTimes(Node& n, const struct stat& st) {
        const int64_t m = nanoseconds(st.st_mtim), c = nanoseconds(st.st_ctim);
        // A change within the same tick as this listing would keep these times: such a folder
        // is listed again next time.
        const bool recent = m >= m_now - m_recentNs || c >= m_now - m_recentNs;
        n.stamp = recent ? 0 : FolderTree::timeStamp(m, c);
    }

    // Lists the folder open as fd (owned, or the root's) into a new frame for node index.
    void list(uint32_t index, int fd, const struct stat& st, uint32_t old) {
        Node& n = m_tree.m_nodes[index];
        n.state = State::Listed;
        n.ino = st.st_ino;
        setTimes(n, st);
        Frame f;
        f.node = index;
        f.fd = fd;
        f.listed = true;
        bool broke = false;
        appendSubFolderNames(fd, m_dirents, f.names, broke, m_exclude, st.st_dev, st.st_ino);
        if (broke) m_tree.m_nodes[index].state = State::Broken;
        if (old != kNone && !(flagsOf(old) & FolderTree::kRewalk)) {
            for (uint32_t c = old + 1; c < m_old.node(old).end; c = m_old.node(c).end)
                f.oldByName.emplace(m_old.name(c), c);
        }
        m_tree.m_nodes[index].end = index + 1;
        if (f.names.empty()) {
            if (fd != m_rootFd) ::close(fd);
            return;
        }
        m_stack.push_back(std::move(f));
    }

    void listRoot(uint32_t old) {
        struct stat st {};
        if (::fstat(m_rootFd, &st) != 0) {
            uint64_t unreadable = 0;
            countUnreadableFolder(errno, unreadable);
            m_tree.m_nodes[0].state = State::Unreadable;
            return;
        }
        m_driveDev = st.st_dev;
        m_tree.m_driveDev = m_driveDev;
        list(0, m_rootFd, st, old);
    }

    // The descriptor of frame i, opening it and the closed frames above it from the nearest
    // open one; -errno when one of them is no longer the folder the tree holds.
    int ensureOpen(std::size_t i) {
        std::size_t from = i;
        while (m_stack[from].fd < 0 && m_stack[from].error == 0) --from;
        if (m_stack[from].fd < 0) return -m_stack[from].error;
        for (std::size_t k = from + 1; k <= i; ++k) {
            Frame& f = m_stack[k];
            Node& n = m_tree.m_nodes[f.node];
            const std::string name(m_tree.name(f.node));
            int fd = openSubFolder(m_stack[k - 1].fd, name.c_str());
            struct stat st {};
            if (fd >= 0 &&
                (::fstat(fd, &st) != 0 || st.st_dev != m_driveDev || st.st_ino != n.ino)) {
                ::close(fd);
                fd = -ENOENT;
            }
            if (fd < 0) {
                // Changed since the check: these folders are listed again next time.
                for (std::size_t j = k; j <= i; ++j) {
                    m_stack[j].error = -fd;
                    m_tree.m_nodes[m_stack[j].node].stamp = 0;
                }
                return fd;
            }
            f.fd = fd;
        }
        return m_stack[i].fd;
    }

    // Records sub-folder m_name of the deepest frame, whose node in the old tree is old (or
    // none), and enters it as the build would.
    void visit(uint32_t old) {
        const uint32_t index = addNode(m_name);
        if (old != kNone && flagsOf(old) == 0) return reuse(index, old);
        m_tree.m_nodes[index].end = index + 1;
        const std::size_t parent = m_stack.size() - 1;
        const int parentFd = ensureOpen(parent);
        int fd = parentFd < 0 ? parentFd : openSubFolder(parentFd, m_name.c_str());
        struct stat st {};
        if (fd >= 0 && ::fstat(fd, &st) != 0) {
            const int err = errno;
            ::close(fd);
            fd = -err;
        }
        if (fd < 0) {
            uint64_t unreadable = 0;
            countUnreadableFolder(-fd, unreadable);  // throws for what ends a build
            Node& n = m_tree.m_nodes[index];
            n.state = State::Unreadable;
            // Its identity and times, which say when to try it again (none: at every pass).
            struct stat seen {};
            if (parentFd >= 0 &&
                ::fstatat(parentFd, m_name.c_str(), &seen, AT_SYMLINK_NOFOLLOW) == 0 &&
                S_ISDIR(seen.st_mode) && seen.st_dev == m_driveDev) {
                n.ino = seen.st_ino;
                setTimes(n, seen);
            }
            return;
        }
        if (st.st_dev != m_driveDev) {
            ::close(fd);
            Node& mount = m_tree.m_nodes[index];
            mount.state = State::OtherFs;
            mount.stamp = st.st_dev;
            mount.ino = st.st_ino;
            return;
        }
        if (m_splitDepth != 0 && m_stack.size() == m_splitDepth) {
            ::close(fd);
            Pending p{index, std::string(), st.st_dev, st.st_ino};
            for (std::size_t i = 1; i < m_stack.size(); ++i) {
                p.relative.append(m_tree.name(m_stack[i].node));
                p.relative.push_back('/');
            }
            p.relative.append(m_name);
            m_pending.push_back(std::move(p));
            return;
        }
        list(index, fd, st, old);
    }

    const FolderTree& m_old;
    const FolderTree::Check& m_check;
    const ExcludeRules* m_exclude;
    int m_rootFd;
    int64_t m_now;
    int64_t m_recentNs;
    uint64_t m_driveDev = 0;
    std::vector<char> m_dirents;
    std::vector<Frame> m_stack;
    std::string m_name;
    std::size_t m_splitDepth = 0;
    std::vector<Pending> m_pending;
    FolderTree m_tree;
};

FolderTree FolderTree::walk(int rootFd, const ExcludeRules* exclude, int64_t recentNs,
                            unsigned threads) {
    const FolderTree none;
    const Check nothing;
    TreeRelist top(none, nothing, exclude, rootFd, recentNs);
    if (threads > 1) top.splitAt(kSplitDepth);
    FolderTree tree = top.run();
    std::vector<TreeRelist::Pending>& pending = top.pending();
    if (pending.empty()) return tree;

    // Each folder left at the split depth is walked as a tree of its own, then put in its place.
    std::vector<FolderTree> parts(pending.size());
    std::atomic<std::size_t> next{0};
    std::mutex failure;
    std::exception_ptr error;
    const auto work = [&]() {
        for (;;) {
            const std::size_t i = next.fetch_add(1);
            if (i >= pending.size()) return;
            try {
                const TreeRelist::Pending& p = pending[i];
                const int fd = openFolderBelow(rootFd, p.relative, p.dev, p.ino);
                if (fd < 0) {
                    uint64_t unreadable = 0;
                    countUnreadableFolder(-fd, unreadable);
                    parts[i].m_names.push_back('\0');
                    parts[i].m_nodes.push_back(Node{0, 0, 1, 0, State::Unreadable});
                    continue;
                }
                const UniqueFd own(fd);
                parts[i] = TreeRelist(none, nothing, exclude, fd, recentNs).run();
            } catch (...) {
                std::lock_guard<std::mutex> lock(failure);
                if (!error) error = std::current_exception();
                next.store(pending.size());
            }
        }
    };
    onThreads(static_cast<unsigned>(std::min<std::size_t>(threads, pending.size())), work);
    if (error) std::rethrow_exception(error);

    // Where each node of the top part lands once the parts stand in their places.
    const uint32_t topCount = static_cast<uint32_t>(tree.m_nodes.size());
    std::vector<uint32_t> placed(topCount + 1);
    std::vector<uint32_t> partOf(topCount, kNone);
    for (std::size_t i = 0; i < pending.size(); ++i)
        partOf[pending[i].index] = static_cast<uint32_t>(i);
    uint32_t shift = 0;
    for (uint32_t k = 0; k < topCount; ++k) {
        placed[k] = k + shift;
        if (partOf[k] != kNone) shift += static_cast<uint32_t>(parts[partOf[k]].m_nodes.size() - 1);
    }
    placed[topCount] = topCount + shift;
    FolderTree out;
    out.m_driveDev = tree.m_driveDev;
    out.m_nodes.reserve(topCount + shift);
    std::size_t nameBytes = tree.m_names.size();
    for (const FolderTree& part : parts) nameBytes += part.m_names.size();
    out.m_names.reserve(nameBytes);
    for (uint32_t k = 0; k < topCount; ++k) {
        const uint32_t nameOffset = static_cast<uint32_t>(out.m_names.size());
        const std::string_view name = tree.name(k);
        out.m_names.push_back(static_cast<char>(name.size()));
        out.m_names.append(name);
        if (partOf[k] == kNone) {
            Node n = tree.m_nodes[k];
            n.end = placed[n.end];
            n.nameOffset = nameOffset;
            out.m_nodes.push_back(n);
            continue;
        }
        const FolderTree& part = parts[partOf[k]];
        const uint32_t base = placed[k];
        Node root = part.m_nodes[0];
        root.end = base + static_cast<uint32_t>(part.m_nodes.size());
        root.nameOffset = nameOffset;
        out.m_nodes.push_back(root);
        for (uint32_t j = 1; j < part.m_nodes.size(); ++j) {
            Node n = part.m_nodes[j];
            n.end += base;
            n.nameOffset = static_cast<uint32_t>(out.m_names.size());
            const std::string_view partName = part.name(j);
            out.m_names.push_back(static_cast<char>(partName.size()));
            out.m_names.append(partName);
            out.m_nodes.push_back(n);
        }
    }
    return out;
}

FolderTree FolderTree::relist(int rootFd, const Check& check, const ExcludeRules* exclude,
                              int64_t recentNs) const {
    return TreeRelist(*this, check, exclude, rootFd, recentNs).run();
}

// Compares the folders of a tree with the drive, one thread each: the threads take chunks of
// the nodes in order, and each walks its chunk in pre-order from the chain of folders above it.
// A folder is asked by its path below the nearest folder of the chain that is open, so that a
// lookup passes few names; a folder is opened only when its subtree is large enough for that to
// pay (an open and a close cost about as much as twenty more names looked up).
class TreeCheck final {
  public:
    TreeCheck(const FolderTree& tree, std::atomic<uint8_t>* flags, int rootFd)
        : m_tree(tree), m_nodes(tree.m_nodes), m_flags(flags), m_rootFd(rootFd) {}
    TreeCheck(const TreeCheck&) = delete;
    TreeCheck& operator=(const TreeCheck&) = delete;
    ~TreeCheck() { closeAll(); }

    void run(std::atomic<uint32_t>& next) {
        const uint32_t count = static_cast<uint32_t>(m_nodes.size());
        for (;;) {
            uint32_t k = next.fetch_add(kCheckChunk, std::memory_order_relaxed);
            if (k >= count) break;
            const uint32_t stop = std::min(count, k + kCheckChunk);
            while (k < stop && !enterAbove(k)) {
            }
            while (k < stop) {
                while (m_nodes[m_stack.back().node].end <= k) pop();
                visit(k);
            }
        }
        closeAll();
    }

  private:
    using Node = FolderTree::Node;

    // A folder with at least this many nodes in its subtree is opened.
    static constexpr uint32_t kOpenFrom = 32;
    // A folder whose path below the open one grows longer than this is opened, so that the paths
    // of its sub-folders stay well within what one lookup takes.
    static constexpr std::size_t kLongPath = 2048;
    // How a folder is asked: not through a link or an automount at its own name, and without
    // waiting for a network filesystem to refresh what it holds.
    static constexpr int kAsk = AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT | AT_STATX_DONT_SYNC;

    // A folder on the chain above the node being checked.
    struct Level {
        uint32_t node;
        int fd;         // open, owned unless it is the root's; -1: reached by its path
        int base;       // the descriptor its sub-folders are asked through
        uint32_t from;  // where the paths below base begin in m_path
        uint32_t end;   // where its own path ends in m_path
    };

    void mark(uint32_t node, uint8_t f) {
        if (f) m_flags[node].fetch_or(f, std::memory_order_relaxed);
    }

    // Appends node's name to the path of the deepest level; the path below its base.
    const char* pathOf(uint32_t node) {
        const Level& top = m_stack.back();
        m_path.resize(top.end);
        m_path.push_back('/');
        m_path.append(m_tree.name(node));
        return m_path.c_str() + top.from;
    }

    // Whether the folder at node, whose path pathOf just made, is to be opened.
    bool opens(uint32_t node) const {
        const Node& n = m_nodes[node];
        if (n.end <= node + 1) return false;
        return (n.end - node >= kOpenFrom && m_open < kMaxFoldersPerWalk) ||
               m_path.size() - m_stack.back().from > kLongPath;
    }

    // Puts the folder at node, whose path pathOf just made, on the chain, with fd (or -1).
    void push(uint32_t node, int fd) {
        const Level& top = m_stack.back();
        const uint32_t end = static_cast<uint32_t>(m_path.size());
        if (fd >= 0) {
            ++m_open;
            m_stack.push_back({node, fd, fd, end + 1, end});
        } else {
            m_stack.push_back({node, -1, top.base, top.from, end});
        }
    }

    void pop() {
        const Level& l = m_stack.back();
        if (l.fd >= 0 && l.fd != m_rootFd) {
            ::close(l.fd);
            --m_open;
        }
        m_stack.pop_back();
    }

    void closeAll() {
        while (!m_stack.empty()) pop();
    }

    static int openFolder(int base, const char* path) {
        return ::openat(base, path, O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    }

    // The chain of the folders above node k, the first of a chunk. When one of them cannot be
    // opened it is walked anew, k moves past its subtree and false is returned.
    bool enterAbove(uint32_t& k) {
        closeAll();
        m_path.clear();
        m_stack.push_back({0, m_rootFd, m_rootFd, 1, 0});
        for (uint32_t cur = 0;;) {
            uint32_t j = cur + 1;
            while (m_nodes[j].end <= k) j = m_nodes[j].end;
            if (j == k) return true;
            const char* path = pathOf(j);
            int fd = -1;
            if (opens(j)) {
                fd = openFolder(m_stack.back().base, path);
                if (fd < 0) {
                    mark(j, FolderTree::kRewalk);
                    k = m_nodes[j].end;
                    return false;
                }
            }
            push(j, fd);
            cur = j;
        }
    }

    // Checks node k, a sub-folder of the deepest level, and moves k on: into its subtree when
    // its sub-folders are to be checked, else past it.
    void visit(uint32_t& k) {
        const Node& n = m_nodes[k];
        const char* path = pathOf(k);
        const int base = m_stack.back().base;
        const bool open = opens(k);
        int fd = -1;
        int r;
        struct statx st {};
        if (open) {
            // Asked through the descriptor its sub-folders are asked through: one lookup.
            fd = openFolder(base, path);
            r = fd < 0 ? -1 : ::statx(fd, "", AT_EMPTY_PATH | kAsk, kStatxMask, &st);
            if (r != 0 && fd >= 0) {
                ::close(fd);
                fd = -1;
            }
        } else {
            r = ::statx(base, path, kAsk, kStatxMask, &st);
        }
        bool parentToo = false;
        const uint8_t f = compare(n, r, st, m_tree.m_driveDev, parentToo);
        mark(k, f);
        if (parentToo) mark(m_stack.back().node, FolderTree::kList);
        if (r != 0 && m_stack.back().fd < 0 && goneAbove(k)) return;
        if (n.end > k + 1) {
            if (r != 0 || (f & FolderTree::kRewalk)) {
                if (fd >= 0) ::close(fd);
                k = n.end;
                return;
            }
            push(k, fd);
        }
        ++k;
    }

    // Node k could not be asked by its path: when a folder on that path, below the open one, is
    // no longer the folder checked before, it is walked anew, k moves past its subtree and true
    // is returned.
    bool goneAbove(uint32_t& k) {
        std::size_t b = m_stack.size() - 1;
        while (m_stack[b].fd < 0) --b;
        for (std::size_t i = b + 1; i < m_stack.size(); ++i) {
            const Level& l = m_stack[i];
            const std::string path(m_path, l.from, l.end - l.from);
            struct statx st {};
            const int r = ::statx(l.base, path.c_str(), kAsk, kStatxMask, &st);
            bool parentToo = false;
            const uint8_t f = compare(m_nodes[l.node], r, st, m_tree.m_driveDev, parentToo);
            if (!(f & FolderTree::kRewalk)) continue;
            mark(l.node, f);
            if (parentToo) mark(m_stack[i - 1].node, FolderTree::kList);
            k = m_nodes[l.node].end;
            while (m_stack.size() > i) pop();
            return true;
        }
        return false;
    }

    const FolderTree& m_tree;
    const std::vector<Node>& m_nodes;
    std::atomic<uint8_t>* m_flags;
    int m_rootFd;
    std::vector<Level> m_stack;
    std::string m_path;      // the names of the chain's folders, each after a '/'
    std::size_t m_open = 0;  // descriptors this thread opened and holds
};

FolderTree::Check FolderTree::check(int rootFd, unsigned threads) const {
    Check result;
    const uint32_t count = static_cast<uint32_t>(m_nodes.size());
    if (count == 0) return result;
    result.flags = std::make_unique<std::atomic<uint8_t>[]>(count);
    std::atomic<uint8_t>* flags = result.flags.get();
    for (uint32_t i = 0; i < count; ++i) flags[i].store(0, std::memory_order_relaxed);

    struct statx sx {};
    bool parentToo = false;
    const int rc = ::statx(rootFd, "", AT_EMPTY_PATH | AT_SYMLINK_NOFOLLOW | AT_STATX_DONT_SYNC,
                           kStatxMask, &sx);
    flags[0].store(compare(m_nodes[0], rc, sx, m_driveDev, parentToo), std::memory_order_relaxed);

    std::atomic<uint32_t> next{1};
    const unsigned wanted = std::max(1u, std::min(threads, count / kCheckChunk + 1));
    onThreads(wanted, [&] { TreeCheck(*this, flags, rootFd).run(next); });
    for (uint32_t i = 0; i < count; ++i)
        if (flags[i].load(std::memory_order_relaxed)) ++result.changed;
    return result;
}

void FolderTree::write(RecordWriter& writer, int32_t rootPosition) const {
    struct Open {
        uint32_t end;
        int32_t position;
    };
    std::vector<Open> stack;
    if (m_nodes.empty()) return;
    stack.push_back({m_nodes[0].end, rootPosition});
    for (uint32_t k = 1; k < m_nodes.size(); ++k) {
        while (stack.back().end <= k) stack.pop_back();
        const int32_t position = writer.WriteFolderRec(name(k), stack.back().position);
        if (m_nodes[k].end > k + 1) stack.push_back({m_nodes[k].end, position});
    }
}

uint64_t FolderTree::timeStamp(int64_t mtime, int64_t ctime) {
    // splitmix64 of each, combined: equal times give equal stamps, and a change of either time
    // changes the stamp but for a chance of one in 2^64.
    const auto mix = [](uint64_t x) {
        x += 0x9E3779B97F4A7C15ull;
        x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
        x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
        return x ^ (x >> 31);
    };
    const uint64_t h = mix(static_cast<uint64_t>(mtime)) ^
                       (mix(static_cast<uint64_t>(ctime) + 0x632BE59BD9B4E019ull) * 3);
    return h == 0 ? 1 : h;
}

std::vector<std::string> FolderTree::flaggedPaths(const Check& check, std::size_t limit) const {
    std::vector<std::string> out;
    if (!check.flags || check.changed == 0) return out;
    struct Open {
        uint32_t end;
        std::size_t length;
    };
    std::vector<Open> stack;
    std::string path;
    for (uint32_t k = 0; k < m_nodes.size() && out.size() < limit; ++k) {
        while (!stack.empty() && stack.back().end <= k) stack.pop_back();
        path.resize(stack.empty() ? 0 : stack.back().length);
        if (k > 0) {
            if (!path.empty()) path.push_back('/');
            path.append(name(k));
        }
        if (check.flags[k].load(std::memory_order_relaxed)) out.push_back(path);
        if (m_nodes[k].end > k + 1) stack.push_back({m_nodes[k].end, path.size()});
    }
    return out;
}

WalkStats FolderTree::stats() const {
    WalkStats s;
    s.folders = m_nodes.empty() ? 0 : m_nodes.size() - 1;
    for (const Node& n : m_nodes)
        if (n.state == State::Unreadable || n.state == State::Broken) ++s.unreadable;
    return s;
}

}  // namespace kavro
