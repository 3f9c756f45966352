/*
 * Pins down the index format byte by byte, and what its readers do with whole, damaged and
 * unreadable files. A record is the parent's position in four little-endian bytes, the name's
 * length twice, then the name, so it takes 6 bytes plus the name; the positions in the tables
 * below follow from that. IndexFile writes records, MappedIndex opens a file and refuses a damaged
 * one, and IndexView reads bytes in memory as they are. Tests therefore use IndexView directly to
 * see how damage is read.
 */
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "TempDir.h"
#include "index/IndexCheck.h"
#include "index/IndexError.h"
#include "index/IndexFile.h"

namespace kavro {
namespace {

using test::readBytes;
using test::TempDir;
using test::writeBytes;

std::string hex(const std::string& bytes) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : bytes) {
        if (!out.empty()) out.push_back(' ');
        out.push_back(digits[c >> 4]);
        out.push_back(digits[c & 15]);
    }
    return out;
}

// One record as it stands in a file: 9 bytes for C:\, 10 for Data. Joining the results with +
// gives the bytes of an index without a build, including parents that a build would not write.
std::string record(int32_t parent, const std::string& name) {
    std::string out;
    appendRecord(out, name, parent);
    return out;
}

// Drive C holding Data (which holds Letters) and System.
const char kWorkedExample[] =
    "FF FF FF FF 03 03 43 3A 5C "
    "00 00 00 00 04 04 44 61 74 61 "
    "09 00 00 00 07 07 4C 65 74 74 65 72 73 "
    "00 00 00 00 06 06 53 79 73 74 65 6D";

TEST(IndexFileFormat, WorkedExampleIsByteExact) {
    TempDir dir;
    const std::string path = dir.file("Kavro.dat");
    IndexFile file;
    file.create(path);
    // Returns the position where the record starts, which is what sub-folders store as their
    // parent, so a folder has to be written before them.
    const int32_t root = file.WriteFolderRec("C:\\", -1);
    const int32_t data = file.WriteFolderRec("Data", root);
    const int32_t letters = file.WriteFolderRec("Letters", data);
    const int32_t system = file.WriteFolderRec("System", root);
    file.close();

    // Each position is the one before plus that record's size: 0, 0+9, 9+10, 19+13. The last
    // record takes 12 bytes and ends at 44.
    EXPECT_EQ(std::vector<int32_t>({root, data, letters, system}),
              std::vector<int32_t>({0, 9, 19, 32}));
    const std::string bytes = readBytes(path);
    EXPECT_EQ(bytes.size(), 44u);
    EXPECT_EQ(hex(bytes), kWorkedExample);
}

TEST(IndexFileFormat, ReadsBackRecordsPathsAndEndMark) {
    TempDir dir;
    const std::string path = dir.file("Kavro.dat");
    writeBytes(path,
               record(-1, "C:\\") + record(0, "Data") + record(9, "Letters") + record(0, "System"));
    MappedIndex mapped(path);
    const IndexView view = mapped.view();
    struct Read {
        std::size_t pos;
        int32_t parent;
        std::string name;
        std::string path;
    };
    std::vector<Read> reads;
    int32_t parent = 0;
    std::string_view name;
    std::size_t next = 0;
    for (std::size_t pos = 0;; pos = next) {
        // At the end recordAt returns false and also sets the parent to -1 and the name to empty.
        // Stopping at exactly 44 shows that the scan used up the whole file.
        if (!view.recordAt(pos, parent, name, next)) {
            EXPECT_EQ(pos, 44u);
            EXPECT_EQ(parent, -1);
            EXPECT_EQ(name, "");
            break;
        }
        reads.push_back({pos, parent, std::string(name), view.folderPath(pos)});
    }
    ASSERT_EQ(reads.size(), 4u);
    // Letters at 19 leads to Data at 9 and on to the root at 0. No separator is added after C:\,
    // whose name already ends in one.
    const std::pair<int32_t, const char*> expected[] = {
        {-1, "C:\\"}, {0, "C:\\Data"}, {9, "C:\\Data\\Letters"}, {0, "C:\\System"}};
    const std::size_t positions[] = {0, 9, 19, 32};
    const char* names[] = {"C:\\", "Data", "Letters", "System"};
    for (std::size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(names[i]);
        EXPECT_EQ(reads[i].pos, positions[i]);
        EXPECT_EQ(reads[i].parent, expected[i].first);
        EXPECT_EQ(reads[i].name, names[i]);
        EXPECT_EQ(reads[i].path, expected[i].second);
    }
}

TEST(IndexFileFormat, EmptyFileReadsAsEndMark) {
    TempDir dir;
    const std::string path = dir.file("Kavro.dat");
    writeBytes(path, "");
    MappedIndex mapped(path);
    // These start with values other than the end mark, so the checks below prove that recordAt
    // sets the parent and the name.
    int32_t parent = 0;
    std::string_view name = "x";
    std::size_t next = 1;
    EXPECT_FALSE(mapped.view().recordAt(0, parent, name, next));
    EXPECT_EQ(parent, -1);
    EXPECT_EQ(name, "");
}

TEST(IndexFileFormat, NamesAreStoredAsRawBytesAndCutAt255) {
    const std::string name255(255, 'n');
    // Split because e is a hex digit and would be taken into the escape before it.
    const std::string nonAscii =
        "Gr\xc3\xbc\xc3\x9f"
        "e \xff\xfe";  // UTF-8 and stray bytes
    // 6 bytes of head and 255 of name. A name of 300 is cut to the same size, since its length has
    // to fit one byte.
    EXPECT_EQ(record(0, name255).size(), 261u);
    const std::string cut = record(0, std::string(300, 'x'));
    ASSERT_EQ(cut.size(), 261u);
    EXPECT_EQ(static_cast<unsigned char>(cut[4]), 255);
    EXPECT_EQ(static_cast<unsigned char>(cut[5]), 255);

    TempDir dir;
    const std::string path = dir.file("Kavro.dat");
    IndexFile file;
    file.create(path);
    file.WriteFolderRec("C:\\", -1);
    file.WriteFolderRec(name255, 0);
    // Parent 9 is the long name right after the 9-byte root. That record takes 261 bytes, so this
    // one starts at 270.
    const int32_t last = file.WriteFolderRec(nonAscii, 9);
    file.close();
    MappedIndex mapped(path);
    const IndexView view = mapped.view();
    int32_t parent = 0;
    std::string_view name;
    std::size_t next = 0;
    ASSERT_TRUE(view.recordAt(0, parent, name, next));
    EXPECT_EQ(name, "C:\\");
    ASSERT_TRUE(view.recordAt(next, parent, name, next));
    EXPECT_EQ(name, name255);
    ASSERT_EQ(next, std::size_t(last));
    ASSERT_TRUE(view.recordAt(next, parent, name, next));
    EXPECT_EQ(name, nonAscii);
    EXPECT_EQ(view.folderPath(std::size_t(last)), "C:\\" + name255 + "\\" + nonAscii);
}

TEST(IndexFileFormat, RefusesPositionsBeyondSignedThirtyTwoBits) {
    TempDir dir;
    const std::string path = dir.file("Kavro.dat");
    IndexFile file;
    file.create(path);
    // From five bytes below the limit the 9-byte root would end past INT32_MAX, where a position
    // no longer fits the signed parent field.
    file.seek(int64_t{INT32_MAX} - 5);
    try {
        file.WriteFolderRec("C:\\", -1);
        FAIL() << "expected an IndexError";
    } catch (const IndexError& e) {
        EXPECT_NE(std::string(e.what()).find("2 GiB"), std::string::npos) << e.what();
    }
    file.close();
    // Seeking does not lengthen a file, so a size of 0 shows that the record was refused before a
    // byte of it was written.
    EXPECT_EQ(readBytes(path).size(), 0u);
}

TEST(IndexFileFormat, ErrorTexts) {
    EXPECT_EQ(ioErrorText(ENOENT), "File not found");
    EXPECT_EQ(ioErrorText(EACCES), "File access denied");
    EXPECT_EQ(ioErrorText(ENOSPC), "Disk full");
    // An errno without a text of its own is given by number; EIO is 5 on Linux.
    EXPECT_EQ(ioErrorText(EIO), "I/O error 5");
    try {
        MappedIndex mapped("/nonexistent-kavro-folder/Kavro.dat");
        FAIL() << "expected an IndexError";
    } catch (const IndexError& e) {
        EXPECT_STREQ(e.what(),
                     "/nonexistent-kavro-folder/Kavro.dat cannot be opened: File not found");
        EXPECT_EQ(e.errnoValue(), ENOENT);
    }
    EXPECT_EQ(MappedIndex::openIfExists("/nonexistent-kavro-folder/Kavro.dat"), nullptr);
}

// The readers open the index for reading only: a file that may not be written is read all the
// same. A file that is there but cannot be read is named with the reason; only where no file is
// (nothing at the path, or a file where a folder of the path should be) is it missing.
TEST(IndexFileFormat, ReadersNeedReadingOnlyAndNameWhatTheyCannotOpen) {
    TempDir dir;
    const std::string readOnly = dir.file("readonly.dat");
    writeBytes(readOnly, record(-1, "C:\\") + record(0, "Data"));
    ASSERT_EQ(::chmod(readOnly.c_str(), 0444), 0);
    const std::string locked = dir.file("locked.dat");
    writeBytes(locked, record(-1, "C:\\"));
    ASSERT_EQ(::chmod(locked.c_str(), 0), 0);
    // The reader below may run as another user and must be able to pass through this folder, or
    // the refusal would come from the folder rather than from the file.
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);

    // Readable: whoever runs this, the file may not be written by its owner.
    const auto readsBack = [](const std::string& path) {
        const std::unique_ptr<MappedIndex> mapped = MappedIndex::openIfExists(path);
        return mapped && mapped->view().folderPath(9) == "C:\\Data";
    };
    EXPECT_TRUE(readsBack(readOnly));

    // Missing: none, and MappedIndex says where it looked.
    for (const std::string& path : {dir.file("none.dat"), readOnly + "/Kavro.dat"}) {
        // The second path uses a file as a folder, for which the system reports ENOTDIR rather
        // than ENOENT; both have to read as File not found.
        SCOPED_TRACE(path);
        EXPECT_EQ(MappedIndex::openIfExists(path), nullptr);
        try {
            MappedIndex mapped(path);
            ADD_FAILURE() << "opened";
        } catch (const IndexError& e) {
            EXPECT_EQ(std::string(e.what()), path + " cannot be opened: File not found");
        }
    }

    // Not readable by this user: root reads any file, so as root the reader runs as nobody.
    const int status = test::childStatus([&] {
        // The group goes first, because after setuid the process may no longer change it. Giving
        // up root cannot be undone, so it happens in the child.
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) return 3;
        const std::string expected = locked + " cannot be opened: File access denied";
        // The exit status tells what went wrong: 10 or 11 if the file was opened, 20 or 21 if the
        // text or errno was wrong, the last digit being the way tried.
        for (int way = 0; way < 2; ++way) {
            try {
                if (way == 0) MappedIndex mapped(locked);
                if (way == 1) MappedIndex::openIfExists(locked);
                return 10 + way;  // not refused
            } catch (const IndexError& e) {
                if (e.what() != expected || e.errnoValue() != EACCES) return 20 + way;
            }
        }
        return 0;
    });
    EXPECT_TRUE(test::exitedWith(status, 0)) << status;
}

// Every way an index can be other than a build writes it, found where it starts, and refused
// when the index is mapped ("<path> is damaged"). What a build writes passes: trees of any shape,
// several drives, any name bytes but a NUL and '/'.
TEST(IndexFileFormat, DamageIsFoundWhereItStartsAndRefusedWhenMapped) {
    const std::string root = record(-1, "C:\\");                            // 9 bytes at 0
    const std::string data = record(0, "Data");                             // 10 bytes at 9
    const std::string letters = record(9, "Letters");                       // 13 bytes at 19
    const std::string whole = root + data + letters + record(0, "System");  // System at 32
    struct Case {
        const char* label;
        std::string bytes;
        // Start of the first bad record, or no value for a good file. An optional keeps damage at
        // position 0 apart from no damage.
        std::optional<std::size_t> damage;
    };
    const std::optional<std::size_t> none;
    // The position is the start of the bad record, not of the bad byte: a cut at 40 gives 32,
    // where System starts. In the last case B at 32 is a child of the root, which ends the
    // sub-folders of Letters, so Late at 39 may no longer name 19 as its parent. A parent must
    // thus be the record before or one of that record's own ancestors.
    const Case cases[] = {
        {"empty", "", none},
        {"worked example", whole, none},
        {"a root alone", root, none},
        {"back up two levels", root + data + letters + record(0, "Top"), none},
        {"second drive", whole + record(-1, "d:\\") + record(44, "Work"), none},
        {"the same drive twice", root + data + root + record(19, "Data"), none},
        {"names of any bytes",
         root + record(0, std::string("a\\b\xff\x01 .x", 8)) + record(0, std::string(255, '\xe9')),
         none},
        {"cut inside a name", whole.substr(0, 40), 32},
        {"cut inside a head", whole.substr(0, 35), 32},
        {"a head alone", whole.substr(0, 37), 32},
        {"one byte too many", whole + "x", 44},
        {"length bytes differ", root + std::string("\0\0\0\0\4\3Data", 10), 9},
        {"empty name", root + std::string("\0\0\0\0\0\0", 6) + data, 9},
        {"a NUL in a name", root + record(0, std::string("Da\0a", 4)), 9},
        {"a slash in a name", root + record(0, "Da/a"), 9},
        {"first record not a root", data, 0},
        {"root not named as a drive", record(-1, "C:") + data, 0},
        {"root with a longer name", record(-1, "C:\\x"), 0},
        {"root of no drive letter", record(-1, "1:\\"), 0},
        {"parent ahead", root + record(19, "Data") + record(0, "Next"), 9},
        {"parent is the record itself", root + record(9, "Data"), 9},
        {"parent inside a record", root + record(4, "Data"), 9},
        {"parent before the file", root + record(-2, "Data"), 9},
        {"parent of the drive before", root + record(-1, "D:\\") + record(0, "Data"), 18},
        {"parent whose sub-folders have ended",
         root + data + letters + record(0, "B") + record(19, "Late"), 39},
    };
    TempDir dir;
    const std::string path = dir.file("Kavro.dat");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        std::vector<unsigned char> buf(c.bytes.begin(), c.bytes.end());
        // Checked in memory for the position first, then through a file, because the error from
        // mapping names the path but not the position.
        EXPECT_EQ(firstDamage(IndexView(buf.data(), buf.size())), c.damage);
        writeBytes(path, c.bytes);
        try {
            const MappedIndex mapped(path);
            EXPECT_FALSE(c.damage) << "mapped";
        } catch (const IndexError& e) {
            EXPECT_TRUE(c.damage) << e.what();
            EXPECT_EQ(std::string(e.what()), path + " is damaged");
            EXPECT_TRUE(e.isDamagedIndex());
        }
    }
}

// Something other than a file at the index path is refused at once, before a byte is read: a
// FIFO without a writer would otherwise block every reader forever.
TEST(IndexFileFormat, FifoDeviceSocketAndFolderAreRefusedWithoutWaiting) {
    TempDir dir;
    const std::string fifo = dir.file("fifo.dat");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string socketPath = dir.file("socket.dat");
    const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // strcpy below also writes a closing NUL, so the path has to be shorter than the array, not
    // just as long.
    ASSERT_LT(socketPath.size(), sizeof address.sun_path);
    std::strcpy(address.sun_path, socketPath.c_str());
    ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    const std::string folder = dir.file("folder.dat");
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);

    struct Opener {
        const char* what;
        std::function<void(const std::string&)> open;
    };
    // Both readers and the writer must refuse. /dev/null, for one, opens at once and reads as
    // empty, so without a check of the file type it could pass for an empty index.
    const Opener openers[] = {
        {"map", [](const std::string& p) { MappedIndex mapped(p); }},
        {"map if there", [](const std::string& p) { MappedIndex::openIfExists(p); }},
        {"create", [](const std::string& p) { IndexFile().create(p); }},
    };
    ::alarm(20);  // a reader that blocks ends the test instead of hanging it
    for (const std::string& path : {fifo, std::string("/dev/null"), socketPath, folder}) {
        for (const Opener& opener : openers) {
            SCOPED_TRACE(path + ": " + opener.what);
            try {
                opener.open(path);
                ADD_FAILURE() << "not refused";
            } catch (const IndexError& e) {
                EXPECT_EQ(std::string(e.what()), path + " is not a regular file");
            }
        }
    }
    ::alarm(0);
    ::close(sock);
}

// Damaged files: whatever the bytes, the readers stay inside the file, end, and give a path made
// of the records they could follow backwards.
struct DamagedCase {
    const char* label;
    std::string bytes;
    std::size_t position;  // the record whose path is asked for
    std::string path;      // its path
    std::size_t records;   // records a scan sees before its end
};

// The second record starts at 9, and a third at 16 after a one-letter name. With parent 5, bytes 5
// to 8 are read as a parent and the zeros at 9 and 10 as lengths, so that name is empty and the
// path becomes \Data. A name that would run past the end is cut to the bytes that are there: Data
// without its last two bytes reads as Da. Literals holding NUL bytes carry an explicit size, or
// they would end at the first one.
std::vector<DamagedCase> damagedCases() {
    const std::string root = record(-1, "C:\\");  // 9 bytes at 0
    const std::string data = record(0, "Data");   // 10 bytes at 9
    return {
        {"name cut short by the end", root + data.substr(0, 8), 9, "C:\\Da", 2},
        {"head cut short", root + data.substr(0, 3), 0, "C:\\", 1},
        {"only the head", root + data.substr(0, 5), 9, "C:\\", 1},  // empty name ends the scan
        {"parent at the end", root + record(19, "Data"), 9, "Data", 2},
        {"parent far beyond the end", root + record(INT32_MAX, "Data"), 9, "Data", 2},
        {"negative parent", root + record(-5, "Data"), 9, "Data", 2},
        {"parent is the record itself", root + record(9, "Data"), 9, "Data", 2},
        {"cycle of two", root + record(19, "A") + record(9, "B"), 16, "A\\B", 3},
        {"parent inside a record", root + record(5, "Data"), 9, "\\Data", 2},
        {"length prefix larger than the record",
         root + std::string("\0\0\0\0\2\xff"
                            "ab",
                            8),
         9, "C:\\ab", 2},
        {"first length byte larger than the rest",
         root + std::string("\0\0\0\0\xff\3"
                            "abc",
                            9),
         9, "C:\\abc", 2},
    };
}

TEST(IndexFileFormat, DamagedFilesStayInBoundsAndEnd) {
    for (const DamagedCase& c : damagedCases()) {
        SCOPED_TRACE(c.label);
        // An exact-size heap copy, so a sanitizer run catches any read past the end.
        std::vector<unsigned char> buf(c.bytes.begin(), c.bytes.end());
        const IndexView view(buf.data(), buf.size());
        EXPECT_EQ(view.folderPath(c.position), c.path);

        std::size_t pos = 0;
        std::size_t seen = 0;
        int32_t parent;
        std::string_view name;
        std::size_t next;
        while (view.recordAt(pos, parent, name, next) && !name.empty()) {
            ASSERT_LE(next, buf.size());
            // Progress at each step is what makes the scan end, so next must lie past pos, not at
            // it.
            ASSERT_GT(next, pos);
            ++seen;
            pos = next;
        }
        EXPECT_EQ(seen, c.records);
    }
}

// Parent links that a builder never writes: the path follows a link only when it points before
// the record holding it, so the path is shortened where a link does not.
TEST(IndexFileFormat, DamagedParentsShortenThePath) {
    const std::string root = record(-1, "C:\\");  // 9 bytes at 0
    struct Case {
        const char* label;
        std::string bytes;
        std::size_t position;
        std::string path;
    };
    // Links must lead to an earlier position, so positions fall with each step and a cycle cannot
    // hold the reader. In "forward then back", B at 16 points to 23 and the path is B alone,
    // though the record at 23 has a good parent. In "back then forward", B leads to A at 9, whose
    // link to 23 is not followed. The last root has parent 9 instead of -1, so an ordinary
    // separator follows its own backslash, which makes two.
    const Case cases[] = {
        {"intact", root + record(0, "A") + record(9, "B"), 16, "C:\\A\\B"},
        {"forward parent", root + record(16, "B") + record(0, "Cfwd"), 9, "B"},
        {"forward parent's target", root + record(16, "B") + record(0, "Cfwd"), 16, "C:\\Cfwd"},
        {"parent is the record itself", root + record(9, "B"), 9, "B"},
        {"forward then back", root + record(0, "A") + record(23, "B") + record(9, "C"), 16, "B"},
        {"back then forward", root + record(23, "A") + record(9, "B") + record(0, "C"), 16, "A\\B"},
        {"cycle of two", root + record(16, "A") + record(9, "B"), 16, "A\\B"},
        {"parent beyond the end", root + record(INT32_MAX, "B"), 9, "B"},
        {"parent at the end", root + record(16, "B"), 9, "B"},
        {"negative parent other than -1", root + record(-2, "B"), 9, "B"},
        {"parent inside a record", root + record(5, "B"), 9, "\\B"},
        {"root's own parent is forward", record(9, "C:\\") + record(0, "A"), 9, "C:\\\\A"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        std::vector<unsigned char> buf(c.bytes.begin(), c.bytes.end());
        EXPECT_EQ(IndexView(buf.data(), buf.size()).folderPath(c.position), c.path);
    }
}

}  // namespace
}  // namespace kavro
