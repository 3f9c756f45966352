/*
 * Checks how the [General] section travels between the store and the two structs AppSettings and
 * WindowLook. Loading is tried with an empty store, with a text for each value and with a value
 * that fails midway. Each of the four write functions must store its own names and no others, and
 * what the properties write saves must load back unchanged. The helpers open the file anew on each
 * call, so they show what was saved and not what a store under test holds in memory. Tests that go
 * through several cases erase the section first, as the cases share one file.
 */
#include <QSettings>
#include <QStringList>
#include <functional>

#include "SettingsFixture.h"
#include "settings/AppSettings.h"
#include "settings/GeneralSettings.h"

namespace kavro::test {
namespace {

class GeneralSettingsTest : public SettingsFixture {
  protected:
    // The value names of [General] as the file holds them, sorted.
    QStringList storedNames() const {
        // QSettings shows the values of [General] as keys without a group, so the child keys at
        // the root are the names of that section.
        QSettings file(iniPath(), QSettings::IniFormat);
        QStringList names = file.childKeys();
        names.sort();
        return names;
    }
    // An absent value gives kMissingMarker, so it cannot be mistaken for an empty text.
    QString stored(const char* name) {
        SettingsStore store;
        return store.ReadString(kSectionGeneral, QLatin1String(name), kMissingMarker);
    }
    // The temporary store is gone when this returns. The tests open the store they load from after
    // these calls, so it finds the texts in the file.
    void store(const char* name, const QString& text) {
        SettingsStore(iniPath()).WriteString(kSectionGeneral, QLatin1String(name), text);
    }

    // The look before a load. A field without a stored value must keep what it has here.
    WindowLook designedLook{295, 244, QStringLiteral("MS Sans Serif"), 8};
};

// Works on a copy, so the tables can list names in any order and still match storedNames.
QStringList sorted(QStringList names) {
    names.sort();
    return names;
}

TEST_F(GeneralSettingsTest, AnEmptyStoreGivesEveryDefaultAndCreatesNothing) {
    AppSettings s;
    // A DataPath set beforehand must survive a load that finds none stored, like the designed
    // look. The remaining settings are compared with fixed defaults.
    s.DataPath = QStringLiteral("C:\\data folder\\");
    WindowLook look = designedLook;
    {
        SettingsStore store;
        loadGeneral(store, s, look);
    }
    EXPECT_EQ(s.Drives, QStringLiteral("C"));
    EXPECT_EQ(s.DataPath, QStringLiteral("C:\\data folder\\"));
    EXPECT_EQ(s.FileManager, QStringLiteral("explorer.exe /n,/e,"));
    EXPECT_FALSE(s.UseExplorer);
    EXPECT_TRUE(s.CloseFormAfter);
    EXPECT_FALSE(s.FullSearch);
    EXPECT_TRUE(s.StayInTray);
    EXPECT_FALSE(s.StartInTray);
    EXPECT_FALSE(s.StartSmall);
    EXPECT_EQ(s.PropLeftPos, 225);
    EXPECT_EQ(s.PropTopPos, 209);
    EXPECT_EQ(look.LeftPos, 295);
    EXPECT_EQ(look.TopPos, 244);
    EXPECT_EQ(look.FontName, QStringLiteral("MS Sans Serif"));
    EXPECT_EQ(look.FontSize, 8);
    // Loading must not create the file. The store is already destroyed here, so a write made at
    // its destruction would show as well.
    EXPECT_FALSE(QFile::exists(iniPath()));
}

TEST_F(GeneralSettingsTest, EveryStoredValueReachesItsField) {
    // Each flag gets the opposite of its default, so a flag that is not loaded fails. The numbers
    // also cover the accepted spellings: $10 is hex and gives 16, 0x2 gives 2, and the blank
    // before 12 is skipped. A flag is true for any number but zero, such as -1 or 2.
    const std::pair<const char*, const char*> values[] = {
        {"LeftPos", "-5"},     {"TopPos", "$10"},        {"PropLeftPos", "1"},
        {"PropTopPos", "0x2"}, {"Drives", "DC"},         {"FontName", "DejaVu Sans"},
        {"FontSize", " 12"},   {"DataPath", "D:\\data"}, {"FileManager", "thunar"},
        {"UseExplorer", "1"},  {"CloseFormAfter", "0"},  {"FullSearch", "-1"},
        {"StayInTray", "0"},   {"StartInTray", "2"},     {"StartSmall", "1"},
    };
    for (const auto& [name, text] : values) store(name, QString::fromLatin1(text));
    AppSettings s;
    WindowLook look = designedLook;
    SettingsStore store;
    loadGeneral(store, s, look);
    EXPECT_EQ(look.LeftPos, -5);
    EXPECT_EQ(look.TopPos, 16);
    EXPECT_EQ(s.PropLeftPos, 1);
    EXPECT_EQ(s.PropTopPos, 2);
    EXPECT_EQ(s.Drives, QStringLiteral("DC"));
    EXPECT_EQ(look.FontName, QStringLiteral("DejaVu Sans"));
    EXPECT_EQ(look.FontSize, 12);
    EXPECT_EQ(s.DataPath, QStringLiteral("D:\\data")) << "a stored DataPath gets no backslash";
    EXPECT_EQ(s.FileManager, QStringLiteral("thunar"));
    EXPECT_TRUE(s.UseExplorer);
    EXPECT_FALSE(s.CloseFormAfter);
    EXPECT_TRUE(s.FullSearch);
    EXPECT_FALSE(s.StayInTray);
    EXPECT_TRUE(s.StartInTray);
    EXPECT_TRUE(s.StartSmall);
}

TEST_F(GeneralSettingsTest, DataPathHoldingTheMarkerIsMissingAndAnEmptyOneIsNot) {
    // In the column stored, nullopt means that nothing is written. In the column read, it means
    // that the value counts as missing. A stored text equal to the marker cannot be told from an
    // absent one, while an empty text is a value.
    const struct {
        const char* name;
        std::optional<QString> stored;
        std::optional<QString> read;
    } rows[] = {
        {"missing", std::nullopt, std::nullopt},
        {"the marker", kMissingMarker, std::nullopt},
        {"empty", QString(), QStringLiteral("")},
        {"a folder", QStringLiteral("D:\\x\\"), QStringLiteral("D:\\x\\")},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Without this, a row that stores nothing would read the text of the row before it.
        SettingsStore(iniPath()).EraseSection(kSectionGeneral);
        if (row.stored) store("DataPath", *row.stored);
        SettingsStore store;
        EXPECT_EQ(readDataPath(store), row.read);
        AppSettings s;
        s.DataPath = QStringLiteral("preset");
        WindowLook look = designedLook;
        loadGeneral(store, s, look);
        // A missing value leaves the preset alone, but an empty one replaces it with an empty
        // text.
        EXPECT_EQ(s.DataPath, row.read.value_or(QStringLiteral("preset")));
    }
}

TEST_F(GeneralSettingsTest, AFailedValueStopsTheLoadWithTheValuesBeforeItTaken) {
    writeFile(
        "[General]\nTopPos=7\nDrives=D\nFontName=@Rect(1 2 3 4)\nFontSize=20\n"
        "FileManager=thunar\n");
    AppSettings s;
    WindowLook look = designedLook;
    SettingsStore store;
    try {
        loadGeneral(store, s, look);
        ADD_FAILURE() << "no error";
    } catch (const StoreError& e) {
        EXPECT_EQ(e.text(), QStringLiteral("Invalid data type for 'FontName'"));
    }
    // The fields are filled one by one and nothing is rolled back. TopPos and Drives are read
    // before FontName fails. FontSize=20 and thunar are valid in the file but come later, so 8 and
    // the default stay. Changing the order of the reads in loadGeneral changes these results.
    EXPECT_EQ(look.TopPos, 7);
    EXPECT_EQ(s.Drives, QStringLiteral("D"));
    EXPECT_EQ(look.FontName, QStringLiteral("MS Sans Serif"));
    EXPECT_EQ(look.FontSize, 8);
    EXPECT_EQ(s.FileManager, QStringLiteral("explorer.exe /n,/e,"));
}

TEST_F(GeneralSettingsTest, EachWriteStoresItsValuesAndNoOther) {
    AppSettings s;
    s.Drives = QStringLiteral("CD");
    s.DataPath = QStringLiteral("C:\\WINDOWS\\");
    s.StartInTray = true;
    s.PropLeftPos = -3;
    // Both a missing and an extra name fail the comparison. The first start does not store
    // StartInTray even though it is set here. The lambdas refer to the settings and do not copy
    // them, so they write what these hold at the call.
    const struct {
        const char* name;
        std::function<void(SettingsStore&)> write;
        QStringList names;
    } writes[] = {
        {"first start",
         [&](SettingsStore& store) { writeFirstStartDefaults(store, s); },
         {"Drives", "DataPath", "FileManager", "UseExplorer", "CloseFormAfter", "FullSearch",
          "StayInTray"}},
        {"Properties Save",
         [&](SettingsStore& store) { writeSavedProperties(store, s); },
         {"Drives", "DataPath", "FileManager", "UseExplorer", "CloseFormAfter", "StayInTray",
          "StartInTray", "StartSmall", "FullSearch"}},
        {"font",
         [&](SettingsStore& store) { writeChosenFont(store, QStringLiteral("DejaVu Serif"), 11); },
         {"FontName", "FontSize"}},
        {"exit",
         [&](SettingsStore& store) { writeExitPositions(store, 40, -50, s); },
         {"LeftPos", "TopPos", "PropLeftPos", "PropTopPos"}},
    };
    for (const auto& w : writes) {
        SCOPED_TRACE(w.name);
        SettingsStore(iniPath()).EraseSection(kSectionGeneral);
        {
            SettingsStore store;
            w.write(store);
        }
        EXPECT_EQ(storedNames(), sorted(w.names));
    }

    // The section is erased before each write and not after it, so the values of the last one are
    // still there. PropTopPos was not set above and shows its default, 209.
    const std::pair<const char*, const char*> texts[] = {
        {"LeftPos", "40"},
        {"TopPos", "-50"},
        {"PropLeftPos", "-3"},
        {"PropTopPos", "209"},
    };
    for (const auto& [name, text] : texts)  // the exit's, written last
        EXPECT_EQ(stored(name), QLatin1String(text)) << name;

    // What the Save writes reads back as it was.
    SettingsStore(iniPath()).EraseSection(kSectionGeneral);
    s.FileManager = QStringLiteral("nautilus --new-window");
    s.UseExplorer = true;
    s.CloseFormAfter = false;
    s.StayInTray = true;
    s.StartSmall = true;
    s.FullSearch = true;
    {
        SettingsStore store;
        writeSavedProperties(store, s);
    }
    // A fresh struct can get the changed FileManager only from the file. PropLeftPos is not
    // compared, because the properties write does not store positions.
    AppSettings back;
    WindowLook look = designedLook;
    SettingsStore store;
    loadGeneral(store, back, look);
    EXPECT_EQ(back.Drives, s.Drives);
    EXPECT_EQ(back.DataPath, s.DataPath);
    EXPECT_EQ(back.FileManager, s.FileManager);
    EXPECT_EQ(back.UseExplorer, s.UseExplorer);
    EXPECT_EQ(back.CloseFormAfter, s.CloseFormAfter);
    EXPECT_EQ(back.StayInTray, s.StayInTray);
    EXPECT_EQ(back.StartInTray, s.StartInTray);
    EXPECT_EQ(back.StartSmall, s.StartSmall);
    EXPECT_EQ(back.FullSearch, s.FullSearch);
}

}  // namespace
}  // namespace kavro::test
