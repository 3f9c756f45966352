/*
 * Writes and reads the text table that ties each drive letter of an index to a native folder, and
 * uses it to turn index records into native paths. On the way out, writeIndexDrives takes the
 * identity and permissions of the open index, has bytes() format the table and writes it to the
 * given descriptor. On the way in, read() loads the file, checks the first line, then the
 * identity, then the folder lines, and throws IndexError at the first thing that does not fit. The
 * escaping done on writing is undone on reading, so a folder's bytes come back unchanged.
 */
#include "IndexDrives.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <string_view>

#include "IndexError.h"
#include "posix/UniqueFd.h"

namespace kavro {

namespace {

// Compared as a whole line, so a table whose first line differs in any character, the number
// included, counts as damaged.
constexpr char kMagic[] = "KAVRODRIVES 1";
// 24 letters of a few kilobytes each at most; anything larger is not such a table.
constexpr std::size_t kLargestFile = 1 << 20;

// Changes ASCII letters only, whatever the locale: 'c' (99) becomes 'C' (67), and other characters
// pass through. Table keys and lookups both go through it, which makes letters match in either
// case.
char upper(char letter) { return (letter >= 'a' && letter <= 'z') ? char(letter - 32) : letter; }
bool isLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// A newline in a folder name has to be escaped because a newline ends a table line, and '%'
// because it starts an escape: "/a%b" is written as "/a%25b". Bytes from 0x80 up stay as they are,
// so UTF-8 names remain legible. The loop variable is unsigned so that those bytes don't compare
// as negative and fall under 0x20.
std::string escaped(const std::string& folder) {
    std::string out;
    for (const unsigned char c : folder) {
        if (c == '%' || c < 0x20 || c == 0x7f) {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%%%02X", c);
            out += hex;
        } else {
            out.push_back(static_cast<char>(c));
        }
    }
    return out;
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// The inverse of escaped(), but stricter than a plain decoder: a raw control byte or DEL, which
// escaped() never emits, yields none, as does a '%' without two hex digits. Lower-case digits are
// accepted too.
std::optional<std::string> unescaped(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c < 0x20 || c == 0x7f) return std::nullopt;
        if (c != '%') {
            out.push_back(static_cast<char>(c));
            continue;
        }
        // Both digits must lie inside the text: for "%4", i is 0 and the size 2, so 0 + 2 >= 2
        // rejects it before text[2] is touched.
        if (i + 2 >= text.size()) return std::nullopt;
        const int high = hexDigit(text[i + 1]);
        const int low = hexDigit(text[i + 2]);
        if (high < 0 || low < 0) return std::nullopt;
        out.push_back(static_cast<char>(high * 16 + low));
        i += 2;
    }
    return out;
}

// Only prefixes the current folder; "." and ".." parts and symbolic links stay in the path. An
// empty folder means the current folder itself. The separator is left out when that is "/", so
// "data" becomes "/data" and not "//data".
std::string absolute(const std::string& folder) {
    if (!folder.empty() && folder[0] == '/') return folder;
    char cwd[PATH_MAX];
    if (!::getcwd(cwd, sizeof cwd)) throw IndexError::fromErrno(errno);
    std::string base(cwd);
    if (base != "/") base.push_back('/');
    return folder.empty() ? std::string(cwd) : base + folder;
}

// Five numbers of at most 20 characters, four spaces and "index " come to 110 characters, so the
// line always fits the buffer. namesIndex parses this same format; change both together.
std::string identityLine(const FileIdentity& index) {
    char line[160];
    std::snprintf(
        line, sizeof line, "index %llu %llu %llu %lld %lld",
        static_cast<unsigned long long>(index.device), static_cast<unsigned long long>(index.inode),
        static_cast<unsigned long long>(index.size), static_cast<long long>(index.modifiedSeconds),
        static_cast<long long>(index.modifiedNanoseconds));
    return line;
}

// Whether the identity line names the file of this identity. Its inode and size are compared:
// a rebuild by anything else writes a new file, and an edit that cuts or lengthens it changes
// its size. The device and the modification time are written but not compared: the device
// number of a filesystem may differ after a restart (LVM, network filesystems), and a network
// filesystem may set the modification time when the data reaches the server; neither makes the
// table wrong.
bool namesIndex(std::string_view line, const FileIdentity& index) {
    unsigned long long device = 0, inode = 0, size = 0;
    long long seconds = 0, nanoseconds = 0;
    int end = 0;
    const std::string text(line);
    // %n stores how many characters were consumed and is not counted in the result, hence 5 for
    // six conversions. Comparing it with the length refuses a line with anything after the last
    // number.
    if (std::sscanf(text.c_str(), "index %llu %llu %llu %lld %lld%n", &device, &inode, &size,
                    &seconds, &nanoseconds, &end) != 5 ||
        static_cast<std::size_t>(end) != text.size())
        return false;
    return inode == index.inode && size == index.size;
}

[[noreturn]] void unreadable(const std::string& file, const std::string& reason) {
    throw IndexError(EIO, "The drive table of the index, " + file + ", cannot be read (" + reason +
                              "), so the folders of the index are not known; rebuild the index");
}

[[noreturn]] void damaged(const std::string& file) {
    throw IndexError(EIO, "The drive table of the index, " + file +
                              ", is damaged, so the folders of the index are not known; rebuild "
                              "the index");
}

// The whole file, or none when there is no file. Opened without blocking, so that a FIFO in
// its place cannot hold the reader.
std::optional<std::string> readWhole(const std::string& file) {
    const UniqueFd owner(::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    const int fd = owner.get();
    if (fd < 0) {
        // Only a missing file means "no table"; any other failure to open throws, so that a table
        // that exists is not silently passed over.
        if (errno == ENOENT) return std::nullopt;
        unreadable(file, ioErrorText(errno));
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) unreadable(file, ioErrorText(errno));
    if (!S_ISREG(st.st_mode))
        unreadable(file, S_ISDIR(st.st_mode) ? "it is a folder" : "it is not a regular file");
    std::string bytes;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) unreadable(file, ioErrorText(errno));
        if (n == 0) break;
        bytes.append(buffer, static_cast<std::size_t>(n));
        // Checked after each block, so at most one buffer beyond the limit is ever held in memory.
        if (bytes.size() > kLargestFile) damaged(file);
    }
    return bytes;
}

}  // namespace

std::string IndexDrives::fileOf(const std::string& indexPath) { return indexPath + ".drives"; }

std::string IndexDrives::bytes(const FileIdentity& index, const Folders& folders) {
    std::string out = std::string(kMagic) + "\n" + identityLine(index) + "\n";
    for (const auto& [letter, folder] : folders) {
        out.push_back(upper(letter));
        out.push_back('=');
        out += escaped(absolute(folder));
        out.push_back('\n');
    }
    return out;
}

std::optional<IndexDrives> IndexDrives::read(const std::string& indexPath,
                                             const FileIdentity& index) {
    const std::string file = fileOf(indexPath);
    const std::optional<std::string> bytes = readWhole(file);
    if (!bytes) return std::nullopt;
    std::string_view rest(*bytes);
    // The lines are views into bytes, which must outlive them. A last line without its newline is
    // refused, which catches a table cut off in the middle of a line.
    auto nextLine = [&rest](std::string_view& line) {
        const std::size_t end = rest.find('\n');
        if (end == std::string_view::npos) return false;  // every line ends with a newline
        line = rest.substr(0, end);
        rest.remove_prefix(end + 1);
        return true;
    };
    std::string_view line;
    if (!nextLine(line) || line != kMagic) damaged(file);
    if (!nextLine(line) || line.substr(0, 6) != "index ") damaged(file);
    // Written for another index (the index was changed or replaced since, by something other
    // than a build of this program): which folders its records name is not known.
    if (!namesIndex(line, index))
        throw IndexError(EIO, "The drive table of the index, " + file +
                                  ", was written for another index file, so the folders of the "
                                  "index are not known; rebuild the index, or delete " +
                                  file + " to take the folders from the drive table");
    Folders folders;
    while (!rest.empty()) {
        if (!nextLine(line) || line.size() < 3 || !isLetter(line[0]) || line[1] != '=')
            damaged(file);
        const std::optional<std::string> folder = unescaped(line.substr(2));
        // unescaped() gives at least one byte here, since the line has 3 or more characters, so
        // [0] exists. emplace fails on a repeated letter, and "c=" after "C=" is a repeat because
        // the key is upper-cased.
        if (!folder || (*folder)[0] != '/' || !folders.emplace(upper(line[0]), *folder).second)
            damaged(file);
    }
    return IndexDrives(std::move(folders));
}

const std::string* IndexDrives::folderOf(char letter) const {
    const auto it = m_folders.find(upper(letter));
    return it == m_folders.end() ? nullptr : &it->second;
}

std::optional<std::string> IndexDrives::nativePath(const IndexView& index, std::size_t pos) const {
    const FolderChain chain = index.folderChain(pos);
    if (!chain.reachedRoot || chain.names.empty()) return std::nullopt;
    const std::string_view root = chain.names.front();
    if (root.size() != 3 || root[1] != ':' || root[2] != '\\') return std::nullopt;
    const std::string* folder = folderOf(root[0]);
    if (!folder) return std::nullopt;
    // A root record alone returns its folder untouched, so a drive mapped to "/" gives "/" and not
    // an empty string.
    if (chain.names.size() == 1) return *folder;
    std::string path = *folder;
    // Each name below brings its own '/'. With the folder "/" the path becomes empty here and the
    // record "src" then gives "/src"; with "/home/me" it gives "/home/me/src".
    if (!path.empty() && path.back() == '/') path.pop_back();
    for (std::size_t i = 1; i < chain.names.size(); ++i) {
        path.push_back('/');
        path.append(chain.names[i]);
    }
    return path;
}

// Call it once the index has its final size and permissions: both are taken from indexFd at this
// moment, and a later change of size would make read() refuse the table. Renaming the index
// afterwards is fine, as a rename keeps the inode.
void writeIndexDrives(int fd, int indexFd, const IndexDrives::Folders& folders) {
    struct stat st {};
    if (::fstat(indexFd, &st) != 0 || ::fchmod(fd, st.st_mode & 07777) != 0)
        throw IndexError::fromErrno(errno);
    const std::string text = IndexDrives::bytes(FileIdentity::of(st), folders);
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) throw IndexError::fromErrno(errno);
        // write() may take only part of the text, so the loop goes on from the first byte not yet
        // written.
        done += static_cast<std::size_t>(n);
    }
}

}  // namespace kavro
