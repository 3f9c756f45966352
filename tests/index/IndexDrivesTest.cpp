// The drive table kept beside an index: what a build writes reads back for that index only, any
// folder name survives it, and a damaged or foreign table is refused with its file named.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "TempDir.h"
#include "index/IndexBuilder.h"
#include "index/IndexDrives.h"
#include "index/IndexError.h"
#include "index/MappedIndex.h"

namespace kavro {
namespace {

using test::readBytes;
using test::TempDir;
using test::writeBytes;

class IndexDrivesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        m_index = m_dir.file("Kavro.dat");
        m_table = IndexDrives::fileOf(m_index);
    }
    // Builds the index of these letters and folders, each folder made first.
    void build(const IndexDrives::Folders& folders) {
        std::string letters;
        for (const auto& [letter, folder] : folders) {
            ::mkdir(folder.c_str(), 0700);
            letters.push_back(letter);
        }
        BuildRequest request;
        request.drives = letters;
        request.indexPath = m_index;
        request.resolveDrive = [&folders](char letter) -> std::optional<std::string> {
            return folders.at(letter);
        };
        RebuildIndex(request);
    }
    std::optional<IndexDrives> read() const {
        const MappedIndex mapped(m_index);
        return IndexDrives::read(m_index, mapped.identity());
    }

    TempDir m_dir;
    std::string m_index;
    std::string m_table;
};

TEST_F(IndexDrivesTest, AnyFolderNameReadsBackForItsIndex) {
    // A newline, a percent sign, a control byte and bytes that are not UTF-8 in folder names.
    const IndexDrives::Folders folders = {
        {'C', m_dir.file("plain")},
        {'D', m_dir.file("new\nline %41 \x01 caf\xe9")},
    };
    build(folders);
    const std::optional<IndexDrives> kept = read();
    ASSERT_TRUE(kept.has_value());
    EXPECT_EQ(kept->folders(), folders);
    ASSERT_NE(kept->folderOf('d'), nullptr);
    EXPECT_EQ(*kept->folderOf('d'), folders.at('D'));

    // Its time set anew (a backup tool, a network filesystem), the index is still the one built.
    const struct timespec times[2] = {{1, 0}, {1, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, m_index.c_str(), times, 0), 0);
    EXPECT_TRUE(read().has_value());

    ::unlink(m_table.c_str());
    EXPECT_FALSE(read().has_value()) << "an index without a table is one of an older build";
}

TEST_F(IndexDrivesTest, ADamagedOrForeignTableIsRefusedWithItsName) {
    build({{'C', m_dir.file("c")}});
    const std::string good = readBytes(m_table);
    const std::string head = good.substr(0, good.find("C="));
    struct Case {
        const char* label;
        std::string bytes;
        const char* reason;
    } const cases[] = {
        {"another index's identity", "KAVRODRIVES 1\nindex 1 2 3 4 5\nC=/c\n",
         "was written for another index file"},
        {"no header", "C=/c\n", "is damaged"},
        {"a relative folder", head + "C=c\n", "is damaged"},
        {"a letter twice", head + "C=/c\nc=/d\n", "is damaged"},
        {"no letter", head + "1=/c\n", "is damaged"},
        {"a line cut short", head + "C=/c", "is damaged"},
        {"a bad escape", head + "C=/c%4\n", "is damaged"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        writeBytes(m_table, c.bytes);
        try {
            read();
            ADD_FAILURE() << "the table was taken";
        } catch (const IndexError& e) {
            EXPECT_NE(std::string(e.what()).find(m_table + ", " + c.reason), std::string::npos)
                << e.what();
        }
    }
}

}  // namespace
}  // namespace kavro
