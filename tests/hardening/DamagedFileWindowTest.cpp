// The main window started on an index file that is damaged or cannot be read, on a disk too full
// for the index's filter, and on a damaged settings file: it starts, a search comes to an answer
// (a box, a list or an opened folder) within a bounded time, the index file is never built over
// without a Yes, and from the settings file every value that could be read survives the
// program's next writes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSettings>
#include <chrono>
#include <functional>
#include <map>
#include <memory>

#include "FullDisk.h"
#include "WindowKit.h"
#include "index/IndexFile.h"
#include "index/OutputSink.h"
#include "settings/SettingsStore.h"

namespace kavro::test {
namespace {

using namespace std::chrono_literals;
using Answer = MessageBoxes::Answer;

std::string record(int32_t parent, std::string_view name) {
    std::string out;
    appendRecord(out, name, parent);
    return out;
}

std::string pseudoRandomBytes(std::size_t count, uint32_t seed) {
    std::string bytes;
    bytes.reserve(count);
    uint32_t state = seed;
    for (std::size_t i = 0; i < count; ++i) {
        state = state * 1103515245u + 12345u;
        bytes.push_back(char(state >> 24));
    }
    return bytes;
}

class DamagedFilesWindow : public ::testing::Test, public KitHarness {
  protected:
    // Starts the window, runs one search from the Search button under a watchdog and returns
    // what the user got.
    QString searchAnswer(const QString& text, bool fullSearch) {
        boxes.clear();
        launcher.clear();
        {
            Watchdog dog(60s, "start and search for '" + text.toStdString() + "'");
            start();
            ui(w()).chkFullSearch->setChecked(fullSearch);
            ui(w()).txtSearchString->setText(text);
            ui(w()).butSearch->click();
        }
        QStringList answer;
        for (const QString& t : boxes.texts()) answer << QStringLiteral("box: ") + t;
        if (!ui(w()).lbFolders->isHidden())
            answer << QStringLiteral("list: %1").arg(ui(w()).lbFolders->count());
        for (const QString& p : launcher.paths()) answer << QStringLiteral("opened: ") + p;
        return answer.join(QStringLiteral(" | "));
    }
};

// Damaged index files: cut inside a record or a head, parents that loop or point forward,
// garbage, and a 2 GiB file that is mostly a hole. Each search says the index is damaged and
// offers the rebuild, nothing more; declined, the file stays as it was.
TEST_F(DamagedFilesWindow, DamagedIndexIsReportedAndRebuiltOnlyOnYes) {
    const std::string root = record(-1, "C:\\");       // 9 bytes at 0
    const std::string data = record(0, "Data");        // 10 bytes at 9
    const std::string letters = record(9, "Letters");  // 13 bytes at 19
    struct Case {
        const char* label;
        std::string bytes;
        int64_t sparseSize;  // > 0: the file is extended to this size with a hole
    };
    const Case cases[] = {
        {"cut inside a record", root + data + letters.substr(0, 8), 0},
        {"cut inside a head", root + data + letters.substr(0, 3), 0},
        {"cycle of parents", root + record(19, "Data") + record(9, "Dato") + record(9, "Datum"), 0},
        {"forward parents", root + record(40, "Data") + record(19, "Datb") + record(9, "Datc"), 0},
        {"parent far outside", root + record(INT32_MAX, "Data") + record(-7, "Datb"), 0},
        {"random garbage", pseudoRandomBytes(256 * 1024, 7), 0},
        {"garbage after good records", root + data + letters + pseudoRandomBytes(64 * 1024, 11), 0},
        {"2 GiB sparse file", root + data + letters, int64_t(1) << 31},
    };
    const QString damaged =
        QStringLiteral("box: ") + indexPath() + QStringLiteral(" is damaged, rebuild structure");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        writeIndex(c.bytes);
        if (c.sparseSize > 0) {
            const int fd = ::open(QFile::encodeName(indexPath()).constData(), O_WRONLY);
            ASSERT_GE(fd, 0);
            ASSERT_EQ(::ftruncate(fd, c.sparseSize), 0);
            ::close(fd);
        }
        for (const auto& [text, full] :
             {std::pair{QStringLiteral("data"), false}, std::pair{QStringLiteral("a"), true}}) {
            EXPECT_EQ(searchAnswer(text, full), damaged) << text.toStdString();
            ASSERT_EQ(boxes.shown.size(), 1u);
            EXPECT_EQ(boxes.shown.front().kind, MessageBoxes::Kind::Confirm);
            EXPECT_EQ(boxes.shown.front().buttons, MessageBoxes::Buttons::YesNo);
        }
        stop();
        if (c.sparseSize > 0) {
            EXPECT_EQ(QFileInfo(indexPath()).size(), c.sparseSize);
            QFile f(indexPath());
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            EXPECT_EQ(f.read(qint64(c.bytes.size())).toStdString(), c.bytes);
        } else {
            EXPECT_EQ(readFile(indexPath()).toStdString(), c.bytes);
        }
        QFile::remove(indexPath());
    }

    // Yes: the rebuild writes a whole index in its place, and the search runs on it.
    makeFolders({QStringLiteral("Data/Letters")});
    writeIndex(root + data + letters.substr(0, 8));
    boxes.script({Answer::Yes});
    EXPECT_EQ(searchAnswer(QStringLiteral("letters"), false),
              damaged + QStringLiteral(" | opened: C:\\Data\\Letters"));
}

// An index that is there is searched or named, never built over: one that may not be written is
// searched (its mode, and for root a read-only mount, too); one that cannot be read, or is not a
// file, is named in the error report with the reason. The file stays as it was.
TEST_F(DamagedFilesWindow, AnIndexThatIsThereIsSearchedOrNamedNeverBuiltOver) {
    const std::string index = record(-1, "C:\\") + record(0, "Old");
    const QByteArray native = QFile::encodeName(indexPath());
    struct Way {
        const char* label;
        std::function<void()> arrange;
        QString answer;
    };
    const std::vector<Way> ways = {
        {"read-only index",
         [&] {
             writeIndex(index);
             ASSERT_TRUE(QFile::setPermissions(
                 indexPath(), QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
             if (::geteuid() == 0) ASSERT_TRUE(bindReadOnly(indexPath()));
         },
         QStringLiteral("opened: C:\\Old")},
        {"a folder in its place", [&] { ASSERT_TRUE(QDir().mkpath(indexPath())); },
         QStringLiteral("box: ") + indexPath() + QStringLiteral(" is not a regular file.")},
        {"a FIFO in its place", [&] { ASSERT_EQ(::mkfifo(native.constData(), 0600), 0); },
         QStringLiteral("box: ") + indexPath() + QStringLiteral(" is not a regular file.")},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.label);
        way.arrange();
        EXPECT_EQ(searchAnswer(QStringLiteral("old"), false), way.answer);
        stop();
        unmountAll();
        struct stat st {};
        ASSERT_EQ(::lstat(native.constData(), &st), 0) << "the index is gone";
        if (S_ISREG(st.st_mode)) EXPECT_EQ(readFile(indexPath()).toStdString(), index);
        QFile::setPermissions(indexPath(), QFile::ReadOwner | QFile::WriteOwner);
        QDir(indexPath()).removeRecursively();
        QFile::remove(indexPath());
    }
}

// A disk with room for the index but not for its name filter: the build keeps the new index,
// leaves the filter out, and says so, in the Rebuild button's report or, for a build that a
// search asks for, in a warning box of its own before the search goes on.
TEST_F(DamagedFilesWindow, AFullDiskLeavesOutTheFilterAndSaysSo) {
    makeFolders({QStringLiteral("Old"), QStringLiteral("New")});
    hooks.filterFromBytes = 0;  // even this small index gets a filter
    struct Way {
        const char* label;
        std::function<bool()> arrange;  // false: this way is not possible here
    };
    const Way ways[] = {
        {"filter's output fails after 100 bytes",
         [this] {
             auto outputs = std::make_shared<int>(0);
             hooks.makeOutput = [outputs](int fd) -> std::unique_ptr<OutputSink> {
                 if ((*outputs)++ % 2 == 0) return std::make_unique<FdOutput>(fd);
                 return std::make_unique<FullDisk>(100);
             };
             return true;
         }},
        {"data folder on a 64 KiB tmpfs",
         [this] {
             hooks.makeOutput = nullptr;
             return mountTmpfs(dataDir(), "64k");
         }},
    };
    const QString leftOut = dataDir() + QStringLiteral(
                                            "Kavro.dat.filter was not written (Disk "
                                            "full); searches read the whole index");
    int tried = 0;
    for (const Way& way : ways) {
        SCOPED_TRACE(way.label);
        unmountAll();
        if (!way.arrange()) {
            std::printf("[  NOTE    ] %s: skipped, this process may not mount\n", way.label);
            continue;
        }
        ++tried;
        TformKavro& win = start();
        boxes.clear();
        ui(win).butRebuild->click();
        EXPECT_EQ(boxes.texts(),
                  QStringList{QStringLiteral("DataFile has been rebuilt\n") + leftOut});
        EXPECT_EQ(QDir(dataDir()).entryList(QDir::Files | QDir::Hidden | QDir::System),
                  QStringList({QStringLiteral("Kavro.dat"), QStringLiteral("Kavro.dat.drives")}));
        stop();

        QFile::remove(indexPath());
        boxes.script({Answer::Yes});
        EXPECT_EQ(searchAnswer(QStringLiteral("new"), false),
                  QStringLiteral("box: Kavro.dat does not exist, create it | box: ") + leftOut +
                      QStringLiteral(" | opened: C:\\New"));
        ASSERT_EQ(boxes.shown.size(), 2u);
        EXPECT_EQ(boxes.shown[1].kind, MessageBoxes::Kind::Warning);
        stop();
        QFile::remove(indexPath());
    }
    EXPECT_GT(tried, 0);
}

// A good index with a clean answer, to know the searches above are real searches: the found
// folder opens, several are listed.
TEST_F(DamagedFilesWindow, IntactIndexGivesTheExpectedAnswers) {
    writeIndex(record(-1, "C:\\") + record(0, "Data") + record(9, "Letters") + record(0, "Date"));
    EXPECT_EQ(searchAnswer(QStringLiteral("letters"), false),
              QStringLiteral("opened: C:\\Data\\Letters"));
    EXPECT_EQ(searchAnswer(QStringLiteral("dat"), true), QStringLiteral("list: 2"));
}

// Every value of the settings file as the store reads it, keyed "group/name".
std::map<QString, QString> readableValues(const QString& iniPath) {
    std::map<QString, QString> values;
    QSettings raw(iniPath, QSettings::IniFormat);
    SettingsStore store(iniPath);
    for (const QString& key : raw.allKeys()) {
        const QStringList parts = key.split(QLatin1Char('/'));
        if (parts.size() > 2) continue;
        const QString section = QStringLiteral("Kavro\\Ini\\") +
                                (parts.size() == 1 ? QStringLiteral("General") : parts[0]);
        try {
            values[key] = store.ReadString(section, parts.last(), QStringLiteral("<missing>"));
        } catch (const StoreError& e) {
            values[key] = e.text();
        }
    }
    return values;
}

// Damaged settings files: the window starts with what could be read, a search works, and the
// writes of the run (the repaired entries, the history, the positions at the exit) keep every
// other value that could be read; the file is never reset to the first-start defaults.
TEST_F(DamagedFilesWindow, DamagedSettingsFileKeepsEveryReadableValue) {
    makeFolders({QStringLiteral("Target")});
    const QByteArray head =
        "[General]\nDrives=C\nLeftPos=17\nFontSize=13\nCloseFormAfter=0\nStayInTray=0\n"
        "FileManager=explorer.exe /n,/e,\n";
    const QByteArray tail =
        "\n[History]\nEntry1=C:\\\\kept\n[Permanent%20History]\nEntry1=C:\\\\Smith, John\n";
    struct Case {
        const char* label;
        QByteArray bytes;
        bool backupExpected;
    };
    const Case cases[] = {
        {"binary garbage", head + QByteArray::fromStdString(pseudoRandomBytes(64 * 1024, 3)) + tail,
         true},
        {"values that read as lists",
         head + "[Sbutton]\nEntry1=smith, john\nEntry2=a,b,,c\n" + tail, false},
        {"ten megabyte line", head + QByteArray(10 * 1024 * 1024, 'x') + tail, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        QFile::remove(iniPath());
        QFile::remove(iniPath() + QStringLiteral(".damaged"));
        QFile::remove(indexPath());
        QDir().mkpath(QFileInfo(iniPath()).path());
        ASSERT_TRUE(writeFile(iniPath(), c.bytes));
        const std::map<QString, QString> before = readableValues(iniPath());
        ASSERT_EQ(before.at(QStringLiteral("Drives")), QStringLiteral("C"));
        ASSERT_EQ(before.at(QStringLiteral("FileManager")), QStringLiteral("explorer.exe /n,/e,"));

        boxes.clear();
        TformKavro* win = nullptr;
        {
            Watchdog dog(120s, std::string("start on ") + c.label);
            win = &start();
        }
        std::printf("[  START   ] %s: %s\n", c.label, qPrintable(boxes.texts().join(" | ")));
        EXPECT_TRUE(win->formCreated());
        EXPECT_EQ(win->settings().FileManager, QStringLiteral("explorer.exe /n,/e,"));
        EXPECT_FALSE(win->settings().CloseFormAfter);
        EXPECT_EQ(win->font().pointSize(), 13);
        EXPECT_EQ(parts(*win).opener().history().first(),
                  before.at(QStringLiteral("History/Entry1")));

        // A search that builds the missing index and opens its one hit, then the real exit.
        boxes.clear();
        boxes.script({Answer::Yes});
        {
            Watchdog dog(120s, std::string("search on ") + c.label);
            ui(*win).txtSearchString->setText(QStringLiteral("target"));
            ui(*win).butSearch->click();
        }
        EXPECT_EQ(launcher.paths(), QStringList{QStringLiteral("C:\\Target")})
            << boxes.texts().join(" | ").toStdString();
        launcher.clear();
        ui(*win).butClose->click();
        stop();

        std::map<QString, QString> after = readableValues(iniPath());
        // The history moved on by one; the positions are the ones the exit wrote.
        EXPECT_EQ(after[QStringLiteral("History/Entry1")], QStringLiteral("C:\\Target"));
        EXPECT_EQ(after[QStringLiteral("History/Entry2")],
                  before.at(QStringLiteral("History/Entry1")));
        for (const auto& [key, text] : before) {
            if (key.startsWith(QLatin1String("History/")) || key == QLatin1String("LeftPos") ||
                key == QLatin1String("TopPos"))
                continue;
            EXPECT_EQ(after[key], text) << "value " << key.toStdString() << " was not kept";
        }
        EXPECT_EQ(after[QStringLiteral("LeftPos")], QStringLiteral("17"));
        EXPECT_EQ(after.count(QStringLiteral("UseExplorer")),
                  before.count(QStringLiteral("UseExplorer")))
            << "first-start defaults were written over a damaged file";
        if (c.backupExpected) {
            EXPECT_EQ(readFile(iniPath() + QStringLiteral(".damaged")), c.bytes);
        }
    }
}

}  // namespace
}  // namespace kavro::test
