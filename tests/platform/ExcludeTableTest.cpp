/*
 * Checks how readExcludeLists turns the [Exclude] group of a drive table into lists of names and
 * paths. Each test works in a fresh temporary home, reads a table and compares the lists, the
 * notes or the error text. A missing table or an empty list is accepted, damaged content is
 * refused with a reason, and a value cut by a comment is taken with a note. The last test uses the
 * table that DriveTable::load writes where none exists, so its example line and the reader must
 * agree.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include "QtPrinters.h"
#include "TempHome.h"
#include "platform/DriveTable.h"
#include "platform/ExcludeTable.h"

namespace kavro {
namespace {

using Strings = std::vector<std::string>;

class ExcludeTableTest : public TempHome {
  protected:
    QString ini() const { return path(QStringLiteral("drives.ini")); }

    // Returns void because ASSERT_TRUE leaves the function with a plain return. Truncating lets a
    // test write several tables in turn without remains of a longer one. The text is taken as
    // bytes so that a case can hold bytes that are not UTF-8.
    void writeIni(const QByteArray& text) const {
        QFile file(ini());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text);
    }

    // The lists, or the error text when the table is refused.
    std::optional<ExcludeLists> read(QString& error) const {
        // Clearing first keeps a message from an earlier read out of this result.
        error.clear();
        return readExcludeLists(ini(), error);
    }
};

TEST_F(ExcludeTableTest, MissingFileOrGroupLeavesNothingOut) {
    QString error;
    std::optional<ExcludeLists> lists = read(error);
    ASSERT_TRUE(lists) << error.toStdString();
    EXPECT_TRUE(lists->names.empty() && lists->paths.empty());
    // Here the group and both keys exist, but an empty value must give an empty list, not a list
    // with one empty entry.
    writeIni("[Drives]\nC=/\n[Exclude]\nNames=\nPaths=\n");
    lists = read(error);
    ASSERT_TRUE(lists) << error.toStdString();
    EXPECT_TRUE(lists->names.empty() && lists->paths.empty());
}

TEST_F(ExcludeTableTest, ListsAreCommaSeparatedWithQuotesForCommasAndSemicolons) {
    writeIni(
        "[Drives]\nC=/\n\n[Exclude]\n"
        "Names=node_modules, __pycache__ ,System Volume Information, \"a,b\", \"x;y\",\n"
        "Paths=/srv/one folder\n");
    QString error;
    const std::optional<ExcludeLists> lists = read(error);
    ASSERT_TRUE(lists) << error.toStdString();
    // The blanks around __pycache__ go, those inside System Volume Information stay, and the comma
    // at the end of the line adds no empty sixth entry.
    EXPECT_EQ(lists->names,
              (Strings{"node_modules", "__pycache__", "System Volume Information", "a,b", "x;y"}));
    EXPECT_EQ(lists->paths, (Strings{"/srv/one folder"}));
}

TEST_F(ExcludeTableTest, DamagedOrUnknownContentStopsTheBuildWithTheReason) {
    struct Case {
        const char* what;
        QByteArray text;
        QString expected;  // a part of the message
    };
    const Case cases[] = {
        {"a misspelt key", "[Exclude]\nName=node_modules\n",
         QStringLiteral("has a line \"Name\"; it takes only Names= and Paths=")},
        {"a section header without its bracket", "[Drives]\nC=/\n[Exclude\nNames=x\n",
         QStringLiteral("is damaged (a line cannot be read)")},
        {"a value that is not text", "[Exclude]\nNames=@Variant(\\0\\0\\0\\x7f)\n",
         QStringLiteral("The Names= line of [Exclude] in")},
        // QSettings would silently read /srv/caf, another folder.
        {"bytes that are not UTF-8", "[Exclude]\nPaths=/srv/caf\xe9\n",
         QStringLiteral("is not UTF-8 text")},
        // QSettings would keep one of the two lines, merge the groups, or not read the group.
        {"a second Names= line", "[Exclude]\nNames=node_modules\nPaths=/srv\n Names = cache\n",
         QStringLiteral("The [Exclude] group of %1 has two Names= lines")},
        {"a second [Exclude] group", "[Exclude]\nNames=a\n[Drives]\nC=/\n[Exclude]\nPaths=/srv\n",
         QStringLiteral("has two [Exclude] groups")},
        {"the group in another case", "[Drives]\nC=/\n[exclude]\nNames=a\n",
         QStringLiteral("has a group [exclude]; the folders to leave out of the index go into "
                        "[Exclude]")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        writeIni(c.text);
        QString error;
        EXPECT_FALSE(read(error));
        // Only the case with two Names= lines holds %1, which becomes the path of the table; arg()
        // leaves the other texts as they are. The next check asks for the path in each message,
        // wherever it stands.
        EXPECT_TRUE(error.contains(c.expected.arg(ini()))) << error.toStdString();
        EXPECT_TRUE(error.contains(ini())) << error.toStdString();
    }
}

// A semicolon outside quotes begins a comment: what it cuts off is named, and the entries before
// it are taken.
TEST_F(ExcludeTableTest, AValueCutByACommentIsNamed) {
    struct Case {
        const char* what;
        QByteArray line;
        Strings names;
        QString cut;  // empty: no note
    };
    const Case cases[] = {
        {"a second entry after a semicolon",
         "Names=node_modules;cache*",
         {"node_modules"},
         "cache*"},
        {"a note after the list", "Names=a, b ; the large ones", {"a", "b"}, "the large ones"},
        {"a semicolon in quotes", "Names=\"x;y\", z", {"x;y", "z"}, QString()},
        {"a semicolon ending the line", "Names=a;", {"a"}, QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        writeIni("[Exclude]\n" + c.line + "\n");
        QString error;
        const std::optional<ExcludeLists> lists = read(error);
        ASSERT_TRUE(lists) << error.toStdString();
        EXPECT_EQ(lists->names, c.names);
        // The two-argument arg() fills %1 and %2 in one pass, so a percent sign in the path or the
        // cut text is not taken for a place marker. For "Names=a;" nothing follows the semicolon,
        // so no note is expected.
        const QStringList expected =
            c.cut.isEmpty()
                ? QStringList()
                : QStringList{QStringLiteral("the Names= line of [Exclude] in %1 ends at a "
                                             "semicolon: \"%2\" is read as a comment, not as "
                                             "entries; put an entry that holds a semicolon in "
                                             "double quotes")
                                  .arg(ini(), c.cut)};
        EXPECT_EQ(lists->notes, expected);
    }
}

TEST_F(ExcludeTableTest, AnUnreadableTableStopsTheBuild) {
    // A folder in the file's place cannot be read by anyone, root included.
    ASSERT_TRUE(QDir().mkpath(ini()));
    QString error;
    EXPECT_FALSE(read(error));
    EXPECT_TRUE(error.contains(QStringLiteral("cannot be read"))) << error.toStdString();
}

TEST_F(ExcludeTableTest, ANewDriveTableOffersNamesWithoutSwitchingThemOn) {
    const QString file = path(QStringLiteral("config/Kavro/drives.ini"));
    const QString mounts = path(QStringLiteral("mountinfo"));
    // Opening for writing creates an empty mount list, so load() is not given the mounts of the
    // machine that runs the test.
    QFile(mounts).open(QIODevice::WriteOnly);
    // Called for the file it writes; the returned table is dropped. Neither config/Kavro nor the
    // file exists yet, so load() has to create both.
    DriveTable::load(file, mounts);
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(f.readAll());
    EXPECT_TRUE(text.startsWith(QStringLiteral("; Kavro's drive table."))) << text.toStdString();

    QString error;
    const std::optional<ExcludeLists> lists = readExcludeLists(file, error);
    ASSERT_TRUE(lists) << error.toStdString();
    EXPECT_TRUE(lists->names.empty() && lists->paths.empty());
    EXPECT_EQ(DriveTable::load(file, mounts).folderFor(QLatin1Char('C')), QStringLiteral("/"));

    // The offered line, taken out of its comment, reads as the names it shows.
    const QRegularExpressionMatch offered =
        QRegularExpression(QStringLiteral("^;\\s*(Names=node_modules.*)$"),
                           QRegularExpression::MultilineOption)
            .match(text);
    ASSERT_TRUE(offered.hasMatch()) << text.toStdString();
    // Capture 1 starts after the semicolon and blanks, which is what a user gets by uncommenting
    // the line. It goes into the fixture's own drives.ini, not into the file that load() wrote.
    writeIni("[Exclude]\n" + offered.captured(1).toUtf8() + "\n");
    const std::optional<ExcludeLists> on = read(error);
    ASSERT_TRUE(on) << error.toStdString();
    EXPECT_EQ(on->names, (Strings{"node_modules", "__pycache__", "lost+found", "$RECYCLE.BIN",
                                  "System Volume Information"}));
}

}  // namespace
}  // namespace kavro
