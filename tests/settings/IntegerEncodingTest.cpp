/*
 * Checks how stored text becomes integers and flags, and which text is written for them. One table
 * drives two tests: the first calls decodeStoredInteger directly, the second sends the same texts
 * through a SettingsStore, where a text that is no number gives the caller's default. Flags are
 * read by the same number rules. The last test looks at the written lines in the file itself and
 * then reads them back.
 */
#include <optional>

#include "SettingsFixture.h"

namespace kavro::test {
namespace {

struct DecodeCase {
    const char* name;
    const char* text;
    std::optional<int32_t> value;  // nullopt: not a number, the caller's default applies
};

// Decimal texts must fit into int32, so 2147483648 is refused. Hex texts are taken as a 32-bit
// pattern, so $FFFFFFFF is -1. For hex the size of the number counts and not its digits:
// $0FFFFFFFF has nine digits and passes, while $100000000 needs 33 bits and fails. Blanks are
// skipped in front but not at the end, and hex takes no sign.
const DecodeCase kDecodeCases[] = {
    {"plain", "225", 225},
    {"negative", "-12", -12},
    {"plus sign", "+5", 5},
    {"minus zero", "-0", 0},
    {"leading zeros", "0000000000012", 12},
    {"leading blank", " 12", 12},
    {"several leading blanks", "   -7", -7},
    {"trailing blank", "12 ", std::nullopt},
    {"blank inside", "1 2", std::nullopt},
    {"tab is not a blank", "\t12", std::nullopt},
    {"letters", "abc", std::nullopt},
    {"digits then letters", "12abc", std::nullopt},
    {"empty", "", std::nullopt},
    {"blanks only", "   ", std::nullopt},
    {"sign only", "-", std::nullopt},
    {"int32 max", "2147483647", INT32_MAX},
    {"int32 min", "-2147483648", INT32_MIN},
    {"above int32", "2147483648", std::nullopt},
    {"below int32", "-2147483649", std::nullopt},
    {"far out of range", "99999999999999999999999", std::nullopt},
    {"dollar hex", "$1F", 31},
    {"0x hex", "0x1F", 31},
    {"0X hex", "0X1f", 31},
    {"hex after blank", "  $10", 16},
    {"dollar alone", "$", std::nullopt},
    {"0x alone", "0x", std::nullopt},
    {"hex with bad digit", "$1G", std::nullopt},
    {"hex trailing blank", "$1F ", std::nullopt},
    {"eight hex digits are a pattern", "$FFFFFFFF", -1},
    {"0x eight digits", "0x80000000", INT32_MIN},
    {"nine hex digits", "$100000000", std::nullopt},
    {"nine digits with leading zero", "$0FFFFFFFF", -1},
    {"many leading zeros", "0x000000000001", 1},
    {"signed hex", "-$10", std::nullopt},
    {"decimal point", "1.5", std::nullopt},
    {"non-ASCII digits", "\xd9\xa3", std::nullopt},
};

TEST(DecodeStoredInteger, Table) {
    for (const DecodeCase& c : kDecodeCases) {
        SCOPED_TRACE(c.name);
        // 4711 occurs nowhere in the table. A decoder that reports success without setting the
        // value fails here, and in the store test the same number shows that the default was used.
        int32_t value = 4711;
        const bool ok = decodeStoredInteger(QString::fromUtf8(c.text), value);
        EXPECT_EQ(ok, c.value.has_value());
        if (c.value) {
            EXPECT_EQ(value, *c.value);
        }
    }
}

class StoredEncodingTest : public SettingsFixture {};

// The stored texts go through the store as a hand-edited file would give them.
TEST_F(StoredEncodingTest, IntegersAndBooleansReadFromStoredText) {
    SettingsStore store;
    for (const DecodeCase& c : kDecodeCases) {
        SCOPED_TRACE(c.name);
        store.WriteString(kSectionGeneral, QStringLiteral("Value"), QString::fromUtf8(c.text));
        EXPECT_EQ(store.ReadInteger(kSectionGeneral, QStringLiteral("Value"), 4711),
                  c.value.value_or(4711));
    }

    struct BoolCase {
        const char* text;
        bool withTrueDefault;
        bool withFalseDefault;
    };
    // A text that is a number decides by itself: zero is false, the rest is true. Other texts,
    // such as yes, true or a 0 with a blank behind it, give the default, so each text is read with
    // both defaults.
    const BoolCase boolCases[] = {
        {"1", true, true},    {"0", false, false},  {"2", true, true}, {"-1", true, true},
        {"$10", true, true},  {"yes", true, false}, {"", true, false}, {"true", true, false},
        {" 0", false, false}, {"0 ", true, false},
    };
    for (const BoolCase& c : boolCases) {
        SCOPED_TRACE(c.text);
        store.WriteString(kSectionGeneral, QStringLiteral("Flag"), QString::fromUtf8(c.text));
        EXPECT_EQ(store.ReadBool(kSectionGeneral, QStringLiteral("Flag"), true), c.withTrueDefault);
        EXPECT_EQ(store.ReadBool(kSectionGeneral, QStringLiteral("Flag"), false),
                  c.withFalseDefault);
    }
}

TEST_F(StoredEncodingTest, NumbersAndFlagsAreWrittenAsText) {
    {
        SettingsStore store;
        store.WriteInteger(kSectionGeneral, QStringLiteral("LeftPos"), -12);
        store.WriteInteger(kSectionGeneral, QStringLiteral("TopPos"), INT32_MIN);
        store.WriteBool(kSectionGeneral, QStringLiteral("UseExplorer"), false);
        store.WriteBool(kSectionGeneral, QStringLiteral("StayInTray"), true);
    }
    const QByteArray file = fileBytes();
    // The line breaks on both sides fix the whole line, without quotes or blanks, and keep a
    // longer name that ends in LeftPos from matching.
    EXPECT_TRUE(file.contains("\nLeftPos=-12\n")) << file.constData();
    EXPECT_TRUE(file.contains("\nTopPos=-2147483648\n")) << file.constData();
    EXPECT_TRUE(file.contains("\nUseExplorer=0\n")) << file.constData();
    EXPECT_TRUE(file.contains("\nStayInTray=1\n")) << file.constData();

    SettingsStore store;
    EXPECT_EQ(store.ReadString(kSectionGeneral, QStringLiteral("LeftPos"), QString()),
              QStringLiteral("-12"));
    EXPECT_EQ(store.ReadInteger(kSectionGeneral, QStringLiteral("TopPos"), 0), INT32_MIN);
    // Each flag is read with the opposite default, so a value that was lost would fail.
    EXPECT_FALSE(store.ReadBool(kSectionGeneral, QStringLiteral("UseExplorer"), true));
    EXPECT_TRUE(store.ReadBool(kSectionGeneral, QStringLiteral("StayInTray"), false));
}

}  // namespace
}  // namespace kavro::test
