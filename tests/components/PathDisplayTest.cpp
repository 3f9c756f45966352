// Paths shown in folder order, whatever script the folder names are in and whatever direction
// the text around them has.
#include <gtest/gtest.h>

#include <QFont>
#include <QGlyphRun>
#include <QStringList>
#include <QTextLayout>
#include <QTextOption>
#include <utility>
#include <vector>

#include "components/PathDisplay.h"

namespace kavro {
namespace {

// Whether the folder names of `path` (its parts between separators) stand left to right, from
// the drive to the last folder, when `shown` is laid out in a paragraph of direction `dir`.
bool inFolderOrder(const QString& path, const QString& shown, Qt::LayoutDirection dir) {
    QTextLayout layout(shown, QFont());
    QTextOption option;
    option.setTextDirection(dir);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    layout.endLayout();
    std::vector<std::pair<qreal, qreal>> extents;
    qsizetype from = 0;
    for (const QString& name : path.split(QLatin1Char('\\'), Qt::SkipEmptyParts)) {
        const qsizetype start = shown.indexOf(name, from);
        if (start < 0) return false;
        // Where the name's glyphs stand on the line.
        QRectF drawn;
        for (const QGlyphRun& run : line.glyphRuns(int(start), int(name.size())))
            drawn |= run.boundingRect();
        if (drawn.isEmpty()) return false;
        extents.emplace_back(drawn.left(), drawn.right());
        from = start + name.size();
    }
    for (size_t i = 1; i < extents.size(); ++i)
        if (extents[i - 1].second > extents[i].first + 0.5) return false;
    return true;
}

TEST(PathDisplay, FoldersStandInTheirOrderInEitherDirection) {
    const struct {
        const char* name;
        QString path;
        bool rawReorders;  // shown as it is, the path's folders change places
    } cases[] = {
        {"latin", QStringLiteral("C:\\Program Files\\Kavro"), false},
        {"nested hebrew",
         QStringLiteral("D:\\\u05e2\u05d1\u05e8\u05d9\u05ea\\\u05ea\u05d9\u05e7\u05d9\u05d4"),
         true},
        {"arabic between latin",
         QStringLiteral(
             "C:\\English\\\u0639\u0631\u0628\u064a\\\u0645\u062c\u0644\u062f\\mixed Letters"),
         true},
        {"digits and blanks with arabic",
         QStringLiteral("C:\\\u0639\u0631\u0628\u064a 2\\10 (\u062c)\\x"), true},
        {"mixed name", QStringLiteral("E:\\abc \u05d0\u05d1\u05d2\\\u05d3\u05d4 def"), true},
        {"drive only", QStringLiteral("D:\\"), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString shown = displayPath(c.path);
        for (Qt::LayoutDirection dir : {Qt::LeftToRight, Qt::RightToLeft}) {
            SCOPED_TRACE(dir == Qt::LeftToRight ? "left to right" : "right to left");
            EXPECT_TRUE(inFolderOrder(c.path, shown, dir));
        }
        // The test sees the fault it guards against: the raw path in a right-to-left menu.
        if (c.rawReorders) {
            EXPECT_FALSE(inFolderOrder(c.path, c.path, Qt::RightToLeft));
        }
        // Only marks are added: without them the text is the path.
        QString bare = shown;
        bare.removeIf([](QChar ch) { return ch.unicode() >= 0x2066 && ch.unicode() <= 0x2069; });
        EXPECT_EQ(bare, c.path);
    }
    EXPECT_EQ(displayPath(QString()), QString());
}

}  // namespace
}  // namespace kavro
