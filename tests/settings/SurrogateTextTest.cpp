#include "SettingsFixture.h"
#include "settings/SurrogateEscape.h"

namespace kavro::test {
namespace {

QString units(std::initializer_list<char16_t> list) {
    QString text;
    for (char16_t unit : list) text.append(QChar(unit));
    return text;
}

// Bytes to text and back. A lone surrogate that no bytes decode to has no byte form: it becomes
// U+FFFD, as on every other way a text reaches bytes, so the store keeps such a text as UTF-16
// (see below).
TEST(SurrogateEscape, DecodesWellFormedUtf8AndEscapesEveryOtherByte) {
    struct Case {
        const char* name;
        QByteArray bytes;
        QString text;
        bool decodesToText = true;  // bytesToEscaped(bytes) == text
    };
    const Case cases[] = {
        {"ASCII", "abc", QStringLiteral("abc")},
        {"two, three and four bytes", "\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80",
         QString::fromUtf8("\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80")},
        {"Latin-1 byte", "caf\xe9", units({'c', 'a', 'f', 0xDCE9})},
        {"lone continuation bytes", "\x80\xbf", units({0xDC80, 0xDCBF})},
        {"overlong NUL", "\xc0\x80", units({0xDCC0, 0xDC80})},
        {"overlong slash", "\xe0\x80\xaf", units({0xDCE0, 0xDC80, 0xDCAF})},
        {"encoded surrogate", "\xed\xa0\x80", units({0xDCED, 0xDCA0, 0xDC80})},
        {"above U+10FFFF", "\xf4\x90\x80\x80", units({0xDCF4, 0xDC90, 0xDC80, 0xDC80})},
        {"cut sequence then ASCII", "\xe2\x82x", units({0xDCE2, 0xDC82, 'x'})},
        {"cut at the end", "a\xf0\x9f\x98", units({'a', 0xDCF0, 0xDC9F, 0xDC98})},
        {"0xFF", "\xff", units({0xDCFF})},
        {"lone high surrogate",
         "a\xef\xbf\xbd"
         "b",
         units({'a', 0xD800, 'b'}), false},
        {"low surrogate below the escapes", "\xef\xbf\xbd", units({0xDC10}), false},
        {"pair in the wrong order", "\xef\xbf\xbd\xef\xbf\xbd", units({0xDE00, 0xD83D}), false},
        {"escape beside a stray surrogate", "\xe9\xef\xbf\xbd", units({0xDCE9, 0xDBFF}), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(escapedToBytes(c.text), c.bytes);
        if (c.decodesToText)
            EXPECT_EQ(bytesToEscaped(c.bytes), c.text);
        else
            EXPECT_NE(bytesToEscaped(c.bytes), c.text);
    }
}

TEST(SurrogateEscape, FindsLoneSurrogates) {
    EXPECT_FALSE(hasLoneSurrogate(QString::fromUtf8("plain \xf0\x9f\x98\x80")));
    EXPECT_TRUE(hasLoneSurrogate(units({'a', 0xDCE9})));
    EXPECT_TRUE(hasLoneSurrogate(units({0xD83D})));
    EXPECT_TRUE(hasLoneSurrogate(units({0xDE00, 0xD83D})));
}

class SurrogateTextTest : public SettingsFixture {};

// Folder names whose bytes are not UTF-8 arrive as texts with lone surrogates; they come back
// unchanged, and ordinary texts beside them stay plain text in the file.
TEST_F(SurrogateTextTest, EveryTextRoundTrips) {
    const QString texts[] = {
        units({'C', ':', '\\', 'c', 'a', 'f', 0xDCE9}),
        units({0xDC80, 0xDCFF}),
        units({0xD83D, 0xDE00, ' ', 0xDCC3}),
        // Escaped bytes that happen to form UTF-8, and surrogates with no byte form.
        units({0xDCC3, 0xDCA9}),
        units({'a', 0xD800, 'b'}),
        units({0xDC10}),
        units({0xDE00, 0xD83D}),
    };
    {
        SettingsStore store;
        store.WriteString(kSectionHistory, entryName(1), QStringLiteral("C:\\plain"));
        int n = 2;
        for (const QString& text : texts) store.WriteString(kSectionHistory, entryName(n++), text);
    }
    const QByteArray file = fileBytes();
    EXPECT_TRUE(file.contains("Entry1=C:\\\\plain\n")) << file.constData();
    EXPECT_TRUE(file.contains("Entry2=@ByteArray(C:\\\\caf\\xe9)\n")) << file.constData();
    // Texts with surrogates that have no byte form are kept as their UTF-16 units.
    EXPECT_TRUE(file.contains("Entry6=@Variant(")) << file.constData();
    EXPECT_TRUE(file.contains("Entry7=@Variant(")) << file.constData();
    EXPECT_TRUE(file.contains("Entry8=\"@Variant(")) << file.constData();

    SettingsStore store;
    EXPECT_EQ(store.ReadString(kSectionHistory, entryName(1), QString()),
              QStringLiteral("C:\\plain"));
    int n = 2;
    for (const QString& text : texts) {
        SCOPED_TRACE(n);
        EXPECT_EQ(store.ReadString(kSectionHistory, entryName(n++), QString()), text);
    }
}

}  // namespace
}  // namespace kavro::test
