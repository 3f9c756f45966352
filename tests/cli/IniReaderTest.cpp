// The front program's settings reader against the settings store and the drive table: whatever
// they write, and whatever a hand-edited file holds, the reader reads as they do or declines.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <random>

#include "IniDifferential.h"
#include "platform/DriveTable.h"
#include "platform/PathCodec.h"

namespace kavro {
namespace {

// A failed open marks the test as failed but does not stop it, and the result is then an empty
// string. The size is passed along so that a zero byte in the file does not cut the text short.
std::string readBytes(const QString& path) {
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

// ASSERT_TRUE leaves only this helper, so after a failed open the calling test still runs on,
// already marked as failed. The file is closed when the function returns, so callers can read it
// at once.
void writeBytes(const QString& path, const std::string& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes.data(), static_cast<qint64>(bytes.size()));
}

// Texts of the characters that need QSettings' quoting and escapes, non-ASCII letters and the
// escapes of bytes that are not UTF-8 (which the store writes as @ByteArray).
QString randomText(std::mt19937& rng) {
    static const char16_t pieces[] = {u'a',  u'Z', u'0', u' ',    u'\\',   u'"',     u',',
                                      u'=',  u';', u'#', u'@',    u'%',    u'\n',    u'\t',
                                      u'\r', u'[', u']', u'\x7f', u'\xe9', u'\x65e5'};
    QString text;
    // Zero is a possible length, so empty values are tested too. Twelve picks give at most 24
    // UTF-16 units, when each one is the surrogate pair.
    const int length = std::uniform_int_distribution<int>(0, 12)(rng);
    for (int i = 0; i < length; ++i) {
        // The upper bound is inclusive and leaves two picks past the table: with its 20 pieces, 0
        // to 19 take a piece, 20 an escaped byte and 21 the surrogate pair.
        const int pick = std::uniform_int_distribution<int>(0, std::size(pieces) + 1)(rng);
        if (pick < int(std::size(pieces))) {
            text += QChar(pieces[pick]);
        } else if (pick == int(std::size(pieces))) {
            // A byte from 0x80 to 0xFF is held as a lone low surrogate, 0xDC00 plus the byte: a
            // draw of 105 gives U+DCE9, which stands for byte 0xE9.
            text += QChar(char16_t(0xDC80 + std::uniform_int_distribution<int>(0, 127)(rng)));
        } else {
            text += QString::fromUtf8("\xF0\x9F\x98\x80");  // outside the BMP: a surrogate pair
        }
    }
    return text;
}

TEST(IniReader, ReadsWhatTheStoreWrites) {
    QTemporaryDir dir;
    // The fixed seed repeats the same draws on each run, so a failing round can be run again.
    std::mt19937 rng(7);
    for (int round = 0; round < 150; ++round) {
        const QString path = dir.filePath(QStringLiteral("w%1.ini").arg(round));
        {
            // The inner block ends the store's life before the file is read back.
            SettingsStore store(path);
            // Section and key are drawn afresh each time, so a later write may replace an earlier
            // one and the file may hold fewer than six values.
            for (int n = 0; n < 6; ++n) {
                const auto& section = ini_check::kSections[rng() % std::size(ini_check::kSections)];
                const char* key = ini_check::kKeys[rng() % std::size(ini_check::kKeys)];
                store.WriteString(QString::fromLatin1(section.store), QString::fromLatin1(key),
                                  randomText(rng));
            }
        }
        int unsure = 0;
        // An empty string means agreement. Values the reader declines are no disagreement; they
        // show only in unsure, which is why it is checked separately below.
        EXPECT_EQ(ini_check::disagreement(readBytes(path), path, &unsure), "") << readBytes(path);
        // A text whose escaped bytes would read back as other text is kept as @Variant(...),
        // which the reader leaves to Qt; every other value it reads.
        if (readBytes(path).find("@Variant(") == std::string::npos) {
            EXPECT_EQ(unsure, 0) << "declined a file the store wrote:\n" << readBytes(path);
        }
    }
}

TEST(IniReader, ReadsTheFoldersTheDriveTableWrites) {
    QTemporaryDir dir;
    const QString mounts = dir.filePath(QStringLiteral("mountinfo"));
    // The load below is given this empty mount table in place of the machine's own.
    writeBytes(mounts, "");
    std::mt19937 rng(11);
    for (int round = 0; round < 100; ++round) {
        const QString path = dir.filePath(QStringLiteral("d%1.ini").arg(round));
        DriveTable written;
        for (const char letter : {'C', 'D', 'E'}) {
            // Without slashes the name stays a single folder under /srv; quotes, line breaks and
            // escaped bytes remain in it.
            QString name = randomText(rng).remove(QLatin1Char('/'));
            // These names would point at /srv itself or its parent instead of a folder in it. An
            // empty text therefore becomes /srv/x.
            if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
                name = QStringLiteral("x");
            written.set(QChar::fromLatin1(letter), QStringLiteral("/srv/") + name);
        }
        written.save(path);
        const DriveTable read = DriveTable::load(path, mounts, DriveTable::Saving::ReadOnly);
        const std::optional<IniFile> ini = IniFile::parse(readBytes(path));
        // Stricter than the store's test: here a declined file or value is a failure, whatever
        // characters the folder name holds.
        ASSERT_TRUE(ini) << readBytes(path);
        for (const char letter : {'C', 'D', 'E'}) {
            std::u16string text;
            ASSERT_EQ(ini->value("Drives", std::string(1, letter), text), IniFile::Found::Value);
            // The reader's text goes to bytes and back to a QString so that both sides have the
            // same form. The expected folder is the one the drive table loads from the file, not
            // the one passed to set.
            EXPECT_EQ(fromNativeBytes(textToBytes(text)), read.folderFor(QChar::fromLatin1(letter)))
                << readBytes(path);
        }
    }
}

// Hand-edited files: what the reader reads, and that it declines what it might read otherwise.
TEST(IniReader, HandEditedFiles) {
    struct Case {
        const char* file;
        const char* group;
        const char* key;
        const char16_t* text;  // nullptr: declined (the file or the value)
    };
    const Case cases[] = {
        {"DataPath=C:\\\\data\\\\\n", "", "DataPath", u"C:\\data\\"},
        {"; note\n[General]\n  DataPath  =   /x y  \n", "", "DataPath", u"/x y"},
        {"[general]\nDataPath=\" /x \" \n", "", "DataPath", u" /x "},
        {"[Permanent%20History]\nEntry1=C:\\\\a\n", "Permanent History", "Entry1", u"C:\\a"},
        {"[History]\nEntry1=@ByteArray(C:\\\\\\xe9)\n", "History", "Entry1", u"C:\\\xDCE9"},
        {"[History]\nEntry1=@@x\n", "History", "Entry1", u"@x"},
        {"[Drives]\nC=/a;comment\n", "Drives", "C", u"/a"},
        {"[Drives]\nC=\"/a;b,c\"\n", "Drives", "C", u"/a;b,c"},
        {"DataPath=a\\tb\\x41\n", "", "DataPath", u"a\tbA"},
        {"DataPath=C:\\data\\\n", "", "DataPath", nullptr},  // single backslashes
        {"DataPath=a,b\n", "", "DataPath", nullptr},         // a list
        {"DataPath=\\101\n", "", "DataPath", nullptr},       // octal
        {"DataPath=@Variant(\\0\\0\\0\\n)\n", "", "DataPath", nullptr},
        {"DataPath=a\nDataPath=b\n", "", "DataPath", nullptr},
        {"DataPath=a\r\n", "", "DataPath", nullptr},
        {"DataPath=\xff\n", "", "DataPath", nullptr},
        {"DataPath=\xef\xbb\xbfx\n", "", "DataPath", nullptr},  // Qt drops a leading U+FEFF
        {"History\\Entry1=a\n[History]\nEntry1=b\n", "History", "Entry1", nullptr},
        {"[%47eneral]\nDataPath=a\n", "", "DataPath", nullptr},
        {"garbage\nDataPath=a\n", "", "DataPath", nullptr},
    };
    QTemporaryDir dir;
    int n = 0;
    for (const Case& c : cases) {
        // The counter gives each case a file of its own, so nothing from an earlier case can be
        // read in a later one.
        const QString path = dir.filePath(QStringLiteral("h%1.ini").arg(n++));
        writeBytes(path, c.file);
        // This must hold for the declined cases as well: declining is allowed, a different reading
        // is not.
        EXPECT_EQ(ini_check::disagreement(c.file, path), "") << c.file;
        std::u16string text;
        const std::optional<IniFile> ini = IniFile::parse(c.file);
        // A file that does not parse counts as Unsure, just like a declined value, so the table
        // does not tell the two apart.
        const IniFile::Found found =
            ini ? ini->value(c.group, c.key, text) : IniFile::Found::Unsure;
        if (c.text) {
            EXPECT_EQ(found, IniFile::Found::Value) << c.file;
            EXPECT_EQ(text, std::u16string(c.text)) << c.file;
        } else {
            EXPECT_EQ(found, IniFile::Found::Unsure) << c.file;
        }
    }
}

// Files made of the pieces of the dialect in random order.
TEST(IniReader, RandomFilesAgreeOrAreDeclined) {
    // Headers carry their line break but keys and values do not, so lines form only by chance.
    // "[Drives]\n", "C", "=", "a" makes a proper entry, while "@ByteArray(" without ")" stays
    // open, and "\\x4" followed by "a" becomes the longer escape \x4a.
    static const char* const pieces[] = {"[General]\n", "[History]\n", "[Permanent%20History]\n",
                                         "[Drives]\n",  "[x]\n",       "\n",
                                         "DataPath",    "Entry1",      "C",
                                         "c",           "=",           "\"",
                                         "\\",          ",",           ";",
                                         " ",           "a",           "\xc3\xa9",
                                         "\xff",        "@ByteArray(", ")",
                                         "@@",          "\\x4",        "\\n",
                                         "#",           "%20",         "\r",
                                         "\t",          "[",           "]"};
    QTemporaryDir dir;
    std::mt19937 rng(3);
    int accepted = 0;
    const int rounds = 3000;
    for (int round = 0; round < rounds; ++round) {
        std::string file;
        const int length = std::uniform_int_distribution<int>(1, 12)(rng);
        for (int i = 0; i < length; ++i) file += pieces[rng() % std::size(pieces)];
        const QString path = dir.filePath(QStringLiteral("r%1.ini").arg(round));
        writeBytes(path, file);
        int unsure = 0;
        EXPECT_EQ(ini_check::disagreement(file, path, &unsure), "") << file;
        // Only a file with nothing declined counts as accepted.
        if (unsure == 0) ++accepted;
    }
    // A reader that declined everything would pass the loop above, so more than 100 of the 3000
    // files must be read in full.
    EXPECT_GT(accepted, rounds / 30);  // the check is not empty: many files are read in full
}

// Loading a file: a missing one reads as empty; anything that is not a regular file is declined
// at once, a FIFO without a writer too, and the same bytes read as parse() reads them.
TEST(IniReader, LoadsRegularFilesOnly) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString regular = dir.filePath(QStringLiteral("Kavro.ini"));
    writeBytes(regular, "[General]\nDrives=CD\n");
    const QString fifo = dir.filePath(QStringLiteral("fifo.ini"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString folder = dir.filePath(QStringLiteral("folder.ini"));
    ASSERT_TRUE(QDir().mkpath(folder));
    struct Case {
        const char* name;
        QString path;
        bool loads;
        IniFile::Found drives;
    };
    const Case cases[] = {
        {"regular file", regular, true, IniFile::Found::Value},
        {"missing file", dir.filePath(QStringLiteral("none.ini")), true, IniFile::Found::Missing},
        {"FIFO", fifo, false, IniFile::Found::Missing},
        {"folder", folder, false, IniFile::Found::Missing},
        {"device", QStringLiteral("/dev/null"), false, IniFile::Found::Missing},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<IniFile> ini = IniFile::load(QFile::encodeName(c.path).toStdString());
        ASSERT_EQ(ini.has_value(), c.loads);
        if (!ini) continue;
        std::u16string text;
        EXPECT_EQ(ini->value("", "Drives", text), c.drives);
        if (c.drives == IniFile::Found::Value) EXPECT_EQ(text, u"CD");
    }
}

}  // namespace
}  // namespace kavro
