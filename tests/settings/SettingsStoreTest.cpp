/*
 * Runs the settings store against an ini file in the fixture's temporary folders, checking both
 * what the store reads back and the exact bytes on disk. Many tests write through one store in an
 * inner block and then open a second one, so the values have to survive the first store's end.
 * kMissingMarker serves as the default wherever an absent entry must be told from an empty one.
 * The last part lowers the process's file-size limit to make a write fail, then checks that
 * neither the file nor a new store shows the rejected value.
 */
#include <sys/resource.h>

#include <QDir>
#include <csignal>

#include "SettingsFixture.h"

namespace kavro::test {
namespace {

class SettingsStoreTest : public SettingsFixture {};

TEST_F(SettingsStoreTest, FileLivesInTheConfigFolder) {
    const QString expected =
        QString::fromLocal8Bit(std::getenv("XDG_CONFIG_HOME")) + QStringLiteral("/Kavro/Kavro.ini");
    EXPECT_EQ(SettingsStore::defaultIniPath(), expected);
    SettingsStore store;
    EXPECT_EQ(store.filePath(), expected);
    // The file is looked for while the store is still open, so the write itself has to create it.
    store.WriteString(kSectionGeneral, QStringLiteral("Drives"), QStringLiteral("C"));
    EXPECT_TRUE(QFile::exists(expected));
}

TEST_F(SettingsStoreTest, EmptyStoreGivesDefaultsAndCreatesNothing) {
    {
        // The inner block ends the store before the file check, so a file created only on
        // destruction would be noticed as well.
        SettingsStore store;
        EXPECT_FALSE(store.hasSection(kSectionGeneral));
        EXPECT_EQ(store.ReadString(kSectionGeneral, QStringLiteral("Drives"), QStringLiteral("C")),
                  QStringLiteral("C"));
        EXPECT_EQ(store.ReadString(kSectionHistory, entryName(1), kMissingMarker), kMissingMarker);
        EXPECT_EQ(store.ReadInteger(kSectionGeneral, QStringLiteral("LeftPos"), 295), 295);
        EXPECT_TRUE(store.ReadBool(kSectionGeneral, QStringLiteral("StayInTray"), true));
        EXPECT_FALSE(store.ReadBool(kSectionGeneral, QStringLiteral("UseExplorer"), false));
        // Erasing a section that was never there must not bring the file into being either.
        store.EraseSection(kSectionMbutton1);
    }
    EXPECT_FALSE(QFile::exists(iniPath()));
}

TEST_F(SettingsStoreTest, ReadsNeverCreateSections) {
    {
        SettingsStore store;
        store.WriteString(kSectionGeneral, QStringLiteral("Drives"), QStringLiteral("CD"));
    }
    // Taken after the writing store has ended and compared after the reading store has ended, so
    // anything either destructor writes falls on the right side of the comparison.
    const QByteArray before = fileBytes();
    {
        SettingsStore store;
        EXPECT_EQ(store.ReadString(kSectionMbutton2, entryName(1), kMissingMarker), kMissingMarker);
        EXPECT_EQ(store.ReadInteger(kSectionSbutton, entryName(2), 3), 3);
        EXPECT_FALSE(store.hasSection(kSectionMbutton2));
        EXPECT_FALSE(store.hasSection(kSectionSbutton));
    }
    EXPECT_EQ(fileBytes(), before);
}

TEST_F(SettingsStoreTest, MarkerTellsMissingFromEmpty) {
    SettingsStore store;
    store.WriteString(kSectionHistory, entryName(1), QString());
    store.WriteString(kSectionHistory, entryName(2), kMissingMarker);
    store.WriteString(kSectionHistory, entryName(3), QStringLiteral("error"));
    // QString's == treats null and empty as equal, so this line only proves that the stored empty
    // text is not replaced by the default.
    EXPECT_EQ(store.ReadString(kSectionHistory, entryName(1), kMissingMarker), QString());
    // A stored marker comes back as the marker, so callers take it for a missing value.
    EXPECT_EQ(store.ReadString(kSectionHistory, entryName(2), QStringLiteral("x")), kMissingMarker);
    EXPECT_EQ(store.ReadString(kSectionHistory, entryName(3), kMissingMarker),
              QStringLiteral("error"));
    EXPECT_EQ(store.ReadString(kSectionHistory, entryName(4), kMissingMarker), kMissingMarker);
}

TEST_F(SettingsStoreTest, FirstStartIsRecognisedByTheGeneralSection) {
    {
        SettingsStore store;
        // A write to the history creates the file but not the general section, so the file's
        // existence alone would be the wrong sign of an earlier start.
        store.WriteString(kSectionHistory, entryName(1), QString());
        EXPECT_FALSE(store.hasSection(kSectionGeneral));
        EXPECT_TRUE(store.hasSection(kSectionHistory));
    }
    {
        SettingsStore store;
        EXPECT_FALSE(store.hasSection(kSectionGeneral));
        // Even a false value counts: the key is stored, and with it the section exists.
        store.WriteBool(kSectionGeneral, QStringLiteral("UseExplorer"), false);
    }
    SettingsStore store;
    EXPECT_TRUE(store.hasSection(kSectionGeneral));
}

// Every write is in the file when it returns, before the handle goes away.
TEST_F(SettingsStoreTest, WritesReachTheFileAtOnce) {
    SettingsStore store;
    store.WriteString(kSectionSbutton, entryName(1), QStringLiteral("letters"));
    // The raw bytes are read while the store is alive, so its destructor cannot be what put them
    // there.
    EXPECT_TRUE(fileBytes().contains("Entry1=letters")) << fileBytes().constData();
    SettingsStore other;
    EXPECT_EQ(other.ReadString(kSectionSbutton, entryName(1), kMissingMarker),
              QStringLiteral("letters"));
}

TEST_F(SettingsStoreTest, FileLayoutAfterTheFirstStartWrites) {
    {
        SettingsStore store;
        store.WriteString(kSectionGeneral, QStringLiteral("Drives"), QStringLiteral("C"));
        store.WriteString(kSectionGeneral, QStringLiteral("DataPath"),
                          QStringLiteral("C:\\home\\me\\.local\\share\\Kavro\\"));
        store.WriteString(kSectionGeneral, QStringLiteral("FileManager"),
                          QStringLiteral("explorer.exe /n,/e,"));
        store.WriteBool(kSectionGeneral, QStringLiteral("UseExplorer"), false);
        store.WriteBool(kSectionGeneral, QStringLiteral("CloseFormAfter"), true);
        store.WriteBool(kSectionGeneral, QStringLiteral("FullSearch"), false);
        store.WriteBool(kSectionGeneral, QStringLiteral("StayInTray"), true);
        for (int n = 1; n <= 2; ++n) store.WriteString(kSectionHistory, entryName(n), QString());
        store.WriteString(kSectionPermanentHistory, entryName(1), QStringLiteral("C:\\Data"));
        store.WriteString(kSectionSbutton, entryName(1), QString());
        store.WriteString(kSectionMbutton1, entryName(1), QString());
        store.WriteString(kSectionMbutton2, entryName(1), QString());
    }
    // QSettings sorts groups and keys and quotes texts that hold commas or backslashes; the
    // texts themselves read back unchanged.
    const QByteArray expected =
        "[General]\n"
        "CloseFormAfter=1\n"
        "DataPath=C:\\\\home\\\\me\\\\.local\\\\share\\\\Kavro\\\\\n"
        "Drives=C\n"
        "FileManager=\"explorer.exe /n,/e,\"\n"
        "FullSearch=0\n"
        "StayInTray=1\n"
        "UseExplorer=0\n"
        "\n"
        "[History]\n"
        "Entry1=\n"
        "Entry2=\n"
        "\n"
        "[Mbutton1]\n"
        "Entry1=\n"
        "\n"
        "[Mbutton2]\n"
        "Entry1=\n"
        "\n"
        "[Permanent%20History]\n"
        "Entry1=C:\\\\Data\n"
        "\n"
        "[Sbutton]\n"
        "Entry1=\n";
    // Comparing the whole file also catches an extra key, section or blank line. Booleans are
    // stored as 1 and 0, the blank in a section name as %20, and a backslash is doubled: the value
    // C:\Data is C:\\Data in the file, which the literal above spells with four backslashes. Only
    // the text with commas gets quotes.
    EXPECT_EQ(fileBytes(), expected);

    SettingsStore store;
    EXPECT_EQ(store.ReadString(kSectionGeneral, QStringLiteral("FileManager"), QString()),
              QStringLiteral("explorer.exe /n,/e,"));
    EXPECT_EQ(store.ReadString(kSectionGeneral, QStringLiteral("DataPath"), QString()),
              QStringLiteral("C:\\home\\me\\.local\\share\\Kavro\\"));
    EXPECT_EQ(store.ReadString(kSectionPermanentHistory, entryName(1), QString()),
              QStringLiteral("C:\\Data"));
}

TEST_F(SettingsStoreTest, TextsRoundTripVerbatim) {
    // The texts hold characters that mean something in an ini file (comma, semicolon, equals,
    // quotes, brackets, a trailing backslash, line breaks) and a leading @, which QSettings itself
    // uses to mark typed values such as @ByteArray(...). The UTF-8 sample has characters of two,
    // three and four bytes; the last one is a surrogate pair in a QString.
    const QString texts[] = {
        QStringLiteral("plain"),
        QString(),
        QStringLiteral(" leading and trailing blanks "),
        QStringLiteral("a, b,c"),
        QStringLiteral("semi;colon # hash = equals"),
        QStringLiteral("\"quoted\" and 'single'"),
        QStringLiteral("@ByteArray(not really)"),
        QStringLiteral("@"),
        QStringLiteral("C:\\Program Files\\x\\"),
        QStringLiteral("line\nbreak\ttab\r"),
        QString::fromUtf8("caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80"),
        QStringLiteral("[Section]"),
        QStringLiteral("ErRoR"),
    };
    {
        SettingsStore store;
        // The number ties a text to its entry, so the reading loop below must walk the array in
        // the same order.
        int n = 1;
        for (const QString& text : texts) store.WriteString(kSectionMbutton1, entryName(n++), text);
    }
    SettingsStore store;
    int n = 1;
    for (const QString& text : texts) {
        SCOPED_TRACE(text.toStdString());
        // The default is a non-empty word, so a lost entry cannot pass for the stored empty text.
        const QString back =
            store.ReadString(kSectionMbutton1, entryName(n++), QStringLiteral("missing"));
        EXPECT_EQ(back, text);
        // The comparison above accepts null for empty. This one requires that a text written as a
        // null QString comes back empty but not null.
        EXPECT_FALSE(back.isNull());
    }
    // Non-ASCII text stays readable UTF-8 in the file.
    EXPECT_TRUE(fileBytes().contains("caf\xc3\xa9 \xe2\x82\xac"));
}

TEST_F(SettingsStoreTest, EraseSectionRemovesOnlyThatSection) {
    {
        SettingsStore store;
        store.WriteString(kSectionMbutton1, entryName(1), QStringLiteral("C:\\a"));
        // The gap between 1 and 25 matters: an erase that counted upwards and stopped at the first
        // absent entry would leave this one behind.
        store.WriteString(kSectionMbutton1, entryName(25), QStringLiteral("C:\\b"));
        store.WriteString(kSectionMbutton2, entryName(1), QStringLiteral("C:\\c"));
        store.WriteString(kSectionGeneral, QStringLiteral("Drives"), QStringLiteral("C"));
    }
    {
        SettingsStore store;
        store.EraseSection(kSectionMbutton1);
        EXPECT_FALSE(store.hasSection(kSectionMbutton1));
    }
    // Searching the bytes shows that the section's header is gone too, not just its entries.
    EXPECT_FALSE(fileBytes().contains("Mbutton1"));
    SettingsStore store;
    EXPECT_EQ(store.ReadString(kSectionMbutton1, entryName(1), kMissingMarker), kMissingMarker);
    EXPECT_EQ(store.ReadString(kSectionMbutton2, entryName(1), kMissingMarker),
              QStringLiteral("C:\\c"));
    EXPECT_EQ(store.ReadString(kSectionGeneral, QStringLiteral("Drives"), QString()),
              QStringLiteral("C"));
}

TEST_F(SettingsStoreTest, EraseOfAMissingSectionChangesNothing) {
    {
        SettingsStore store;
        store.WriteString(kSectionMbutton2, entryName(1), QStringLiteral("C:\\c"));
    }
    const QByteArray before = fileBytes();
    {
        SettingsStore store;
        EXPECT_NO_THROW(store.EraseSection(kSectionMbutton1));
    }
    EXPECT_EQ(fileBytes(), before);
}

TEST_F(SettingsStoreTest, EraseOfGeneralKeepsTheOtherSections) {
    {
        SettingsStore store;
        store.WriteString(kSectionGeneral, QStringLiteral("Drives"), QStringLiteral("C"));
        store.WriteString(kSectionHistory, entryName(1), QStringLiteral("C:\\h"));
        // QSettings files keys without a group under [General], so clearing that section could
        // easily take the named groups along. The history entry shows that they stay.
        store.EraseSection(kSectionGeneral);
        EXPECT_FALSE(store.hasSection(kSectionGeneral));
    }
    SettingsStore store;
    EXPECT_FALSE(store.hasSection(kSectionGeneral));
    EXPECT_EQ(store.ReadString(kSectionHistory, entryName(1), QString()), QStringLiteral("C:\\h"));
}

TEST_F(SettingsStoreTest, SectionOutsideTheStoreCannotBeCreated) {
    SettingsStore store;
    for (const QString& section : {QStringLiteral("Other\\General"), QStringLiteral("Kavro\\Ini\\"),
                                   QStringLiteral("Kavro\\Ini\\a/b")}) {
        SCOPED_TRACE(section.toStdString());
        try {
            store.WriteString(section, QStringLiteral("X"), QStringLiteral("1"));
            // Reached only when the write returns normally; the failure is recorded and the loop
            // goes on to the next name.
            ADD_FAILURE() << "no error";
        } catch (const StoreError& e) {
            EXPECT_EQ(e.text(), QStringLiteral("Failed to create key ") + section);
        }
        // Reading is more lenient than writing: the same name gives the default instead of an
        // exception.
        EXPECT_EQ(store.ReadString(section, QStringLiteral("X"), QStringLiteral("d")),
                  QStringLiteral("d"));
    }
}

// The number has no leading zeros or padding. The name is the key in the file, so another format
// would no longer find entries stored earlier.
TEST(EntryName, IsEntryAndTheDecimalNumber) {
    EXPECT_EQ(entryName(1), QStringLiteral("Entry1"));
    EXPECT_EQ(entryName(20), QStringLiteral("Entry20"));
    EXPECT_EQ(entryName(123), QStringLiteral("Entry123"));
}

}  // namespace
}  // namespace kavro::test

namespace kavro::test {
namespace {

// Lowers the file-size limit the way a full disk behaves (writes fail with EFBIG) and puts it
// back however the test ends.
class FileSizeLimit {
  public:
    explicit FileSizeLimit(rlim_t bytes) {
        // By default SIGXFSZ ends the process. It has to be ignored before the limit drops, so
        // that an oversized write returns an error the store can report.
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &m_old);
        rlimit lowered = m_old;
        // Only the soft limit changes. The hard limit stays as it was, so the destructor may raise
        // the soft one again without privileges. The limit holds for the whole process, so keep
        // the object's scope short.
        lowered.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &lowered);
    }
    ~FileSizeLimit() {
        // The limit goes back before the handler, so the low limit is never in force with the
        // signal's old action.
        setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_oldHandler);
    }

  private:
    rlimit m_old{};
    void (*m_oldHandler)(int) = nullptr;
};

class FullDiskTest : public SettingsFixture {};

TEST_F(FullDiskTest, AWriteThatCannotReachTheDiskFailsAndShowsNowhere) {
    {
        SettingsStore store(iniPath());
        store.WriteString(kSectionGeneral, QStringLiteral("Drives"), QStringLiteral("C"));
    }
    const QByteArray before = fileBytes();
    {
        // The 16 spare bytes leave room to rewrite the old content but not to add 4096 characters:
        // a file of [General] and Drives=C has 19 bytes, giving a limit of 35. Declared before the
        // store, the limit also outlives it, so a late write from the store's destructor meets the
        // same limit.
        FileSizeLimit full(static_cast<rlim_t>(before.size() + 16));
        SettingsStore store(iniPath());
        try {
            store.WriteString(kSectionGeneral, QStringLiteral("FileManager"), QString(4096, u'x'));
            ADD_FAILURE() << "the write was reported as done";
        } catch (const StoreError& e) {
            EXPECT_EQ(e.text(), QStringLiteral("Failed to set data for 'FileManager'"));
        }
    }
    EXPECT_EQ(fileBytes(), before);
    // Opened with the old limit back in force: the rejected value must not turn up from memory,
    // and the earlier one must still be readable.
    SettingsStore again(iniPath());
    EXPECT_EQ(again.ReadString(kSectionGeneral, QStringLiteral("FileManager"), kMissingMarker),
              kMissingMarker);
    EXPECT_EQ(again.ReadString(kSectionGeneral, QStringLiteral("Drives"), kMissingMarker),
              QStringLiteral("C"));
}

}  // namespace
}  // namespace kavro::test
