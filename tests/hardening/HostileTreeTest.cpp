// Folder names that other programs can create: each must be indexed, found and reach the
// launcher as the exact native path in one argument.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QByteArray>
#include <QString>
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "TempDir.h"
#include "index/FolderListing.h"
#include "index/IndexBuilder.h"
#include "index/IndexFile.h"
#include "index/IndexSearch.h"
#include "index/NameKey.h"
#include "platform/DriveTable.h"
#include "platform/Launcher.h"
#include "platform/PathCodec.h"

namespace kavro {
namespace {

namespace fs = std::filesystem;

// A temporary tree; the mounts made inside it are undone before it goes.
class TempTree {
  public:
    ~TempTree() {
        for (const std::string& m : m_mounts) ::umount2(m.c_str(), MNT_DETACH);
    }
    const std::string& root() const { return m_dir.path(); }
    std::string make(const std::string& rel) {
        const std::string p = root() + "/" + rel;
        if (::mkdir(p.c_str(), 0755) != 0 && errno != EEXIST)
            throw std::runtime_error("mkdir " + rel);
        return p;
    }
    void remember(const std::string& mountPoint) { m_mounts.push_back(mountPoint); }

  private:
    test::TempDir m_dir;
    std::vector<std::string> m_mounts;
};

struct Built {
    std::string indexPath;
    BuildResult result;
};

// Each case is built with one walking thread, with two, and with the default (all cores up to
// 16); the tree is made once per case, as making it takes far longer than indexing it.
const unsigned kThreadCounts[] = {1, 2, 0};

Built buildIndexOf(const std::string& root, unsigned threads) {
    BuildRequest request;
    request.drives = "C";
    request.threads = threads;
    request.indexPath = root + "-Kavro.dat";
    request.resolveDrive = [&](char) -> std::optional<std::string> { return root; };
    Built b;
    b.indexPath = request.indexPath;
    b.result = RebuildIndex(request);
    return b;
}

// Every record's drive-form path, translated back to native bytes.
std::set<std::string> nativePathsOf(const std::string& indexPath, const DriveTable& drives) {
    MappedIndex mapped(indexPath);
    const IndexView view = mapped.view();
    std::set<std::string> out;
    std::size_t pos = 0, next = 0;
    int32_t parent = 0;
    std::string_view name;
    while (view.recordAt(pos, parent, name, next)) {
        const QString drivePath = fromNativeBytes(view.folderPath(pos));
        const std::optional<QString> native = NativePath(drivePath, drives);
        out.insert(native ? toNativeBytes(*native).toStdString() : std::string("<unmapped>"));
        pos = next;
    }
    return out;
}

const std::vector<std::pair<const char*, std::string>> kHostileNames = {
    {"newline", "line\nbreak"},
    {"double quote", "say \"hi\""},
    {"single quote", "it's"},
    {"leading dash", "-rf"},
    {"double dash", "--help"},
    {"command substitution", "$(touch pwned)"},
    {"backticks", "`id`"},
    {"semicolon", "a; rm -rf b"},
    {"invalid utf-8", std::string("bad\xff\xfe"
                                  "bytes")},
    {"lone continuation byte", std::string("x\x80y")},
    {"utf-8", "Ærø – 日本"},
    {"255 bytes", std::string(255, 'n')},
    {"blank at the end", "trailing "},
    {"tab", "a\tb"},
    {"backslash", "back\\slash"},
    {"drive-like", "x:\\y"},
};

TEST(HostileTree, EveryNameIsIndexedFoundAndLaunchedExactly) {
    TempTree tree;
    std::set<std::string> expected = {tree.root()};
    for (const auto& [label, name] : kHostileNames) {
        expected.insert(tree.make(name));
        expected.insert(tree.make(name + "/" + name));  // nested: the parent chain carries it too
    }
    for (const unsigned threads : kThreadCounts) {
        SCOPED_TRACE("threads " + std::to_string(threads));
        const Built built = buildIndexOf(tree.root(), threads);
        EXPECT_EQ(built.result.unreadable, 0u);

        DriveTable drives;
        drives.set(QChar('C'), QString::fromStdString(tree.root()));
        EXPECT_EQ(nativePathsOf(built.indexPath, drives), expected);

        MappedIndex mapped(built.indexPath);
        SystemLauncher launcher(drives);
        for (const auto& [label, name] : kHostileNames) {
            SCOPED_TRACE(label);
            const ScanOutcome found = scanIndex(mapped.view(), lowerName(name), true);
            ASSERT_EQ(found.code, kListed);
            const std::string drivePath = "C:\\" + name;
            ASSERT_NE(std::find(found.paths.begin(), found.paths.end(), drivePath),
                      found.paths.end());
            const std::string native = tree.root() + "/" + name;
            LaunchRequest request;
            request.kind = LaunchRequest::Kind::FileManager;
            request.fileManager = QStringLiteral("/usr/bin/fm --flag");
            request.path = fromNativeBytes(drivePath);
            request.commandLine = request.fileManager + QLatin1Char(' ') + request.path;
            const SystemLauncher::Plan plan = launcher.plan(request);
            ASSERT_EQ(plan.argv.size(), 3);
            EXPECT_EQ(toNativeBytes(plan.argv[2]).toStdString(), native);
        }
        ::unlink(built.indexPath.c_str());
    }
}

TEST(HostileTree, DeepChainWideFolderAndSymlinkLoops) {
    TempTree tree;
    // 3,000 levels: deeper than PATH_MAX allows to name in one path.
    int fd = ::open(tree.make("deep").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    for (int i = 1; i < 3000; ++i) {
        ASSERT_EQ(::mkdirat(fd, "d", 0755), 0);
        const int child = ::openat(fd, "d", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ::close(fd);
        fd = child;
    }
    ::close(fd);
    // One folder whose listing takes dozens of getdents64 buffers and whose records fill the
    // index writer's buffer several times over. Long names get there with few folders.
    tree.make("wide");
    constexpr int kWide = 15000;
    const std::string padding(240, 'w');
    static_assert(kWide * 260 > 32 * kDirentBufferBytes);
    for (int i = 0; i < kWide; ++i) tree.make("wide/" + padding + std::to_string(i));
    ::symlink(".", (tree.root() + "/loop").c_str());
    ::symlink(tree.root().c_str(), (tree.root() + "/wide/up").c_str());

    for (const unsigned threads : kThreadCounts) {
        SCOPED_TRACE("threads " + std::to_string(threads));
        const Built built = buildIndexOf(tree.root(), threads);
        // root + 3000 chain + wide + its children; symbolic links are not folders of the tree.
        EXPECT_EQ(built.result.folders, 1u + 3000u + 1u + kWide);
        struct stat st {};
        ASSERT_EQ(::stat(built.indexPath.c_str(), &st), 0);
        EXPECT_GT(st.st_size, 3 << 20) << "the index should span several 1 MiB write buffers";

        MappedIndex mapped(built.indexPath);
        const ScanOutcome deepest = scanIndex(mapped.view(), "deep", false);
        ASSERT_EQ(deepest.code, kFoundOne);
        // The last record written, from the last buffer, comes back with its whole path.
        const std::string lastName = padding + std::to_string(kWide - 1);
        const ScanOutcome last = scanIndex(mapped.view(), lastName, false);
        ASSERT_EQ(last.code, kFoundOne);
        EXPECT_EQ(last.paths.front(), "C:\\wide\\" + lastName);
        const ScanOutcome tooMany = scanIndex(mapped.view(), "1", true);
        EXPECT_EQ(tooMany.code, kTooMany);
        ::unlink(built.indexPath.c_str());
    }
}

TEST(HostileTree, MountInsideTheDriveIsRecordedNotEntered) {
    TempTree tree;
    const std::string mnt = tree.make("mnt");
    const std::string other = tree.make("other-fs-content");
    if (::mount("tmpfs", mnt.c_str(), "tmpfs", 0, "size=1m") != 0)
        GTEST_SKIP() << (::geteuid() != 0 ? "needs root to mount: " : "cannot mount here: ")
                     << std::strerror(errno);
    tree.remember(mnt);
    ::mkdir((mnt + "/inside").c_str(), 0755);
    (void)other;

    for (const unsigned threads : kThreadCounts) {
        SCOPED_TRACE("threads " + std::to_string(threads));
        const Built built = buildIndexOf(tree.root(), threads);
        DriveTable drives;
        drives.set(QChar('C'), QString::fromStdString(tree.root()));
        const std::set<std::string> paths = nativePathsOf(built.indexPath, drives);
        EXPECT_TRUE(paths.count(mnt));
        EXPECT_FALSE(paths.count(mnt + "/inside"));
        ::unlink(built.indexPath.c_str());
    }
}

}  // namespace
}  // namespace kavro
