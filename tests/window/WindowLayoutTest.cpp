// The main window's controls, captions, hints and geometry.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>

#include "CaptionFit.h"
#include "KavroVersion.h"
#include "WindowHarness.h"
#include "settings/SettingsStore.h"

namespace kavro::test {
namespace {

struct ControlCase {
    const char* name;
    const char* caption;  // nullptr: not checked
    QRect place;
    const char* hint;  // nullptr: not checked
};

// Reads the text through whichever base class the control has; QAbstractButton covers push buttons
// and check boxes alike. Any other control gives an empty text.
QString captionOf(QWidget* w) {
    if (auto* b = qobject_cast<QAbstractButton*>(w)) return b->text();
    if (auto* l = qobject_cast<QLabel*>(w)) return l->text();
    if (auto* g = qobject_cast<QGroupBox*>(w)) return g->title();
    return {};
}

class WindowLayout : public ::testing::Test, public WindowHarness {};

TEST_F(WindowLayout, EveryControlStandsAtItsPlaceWithItsCaptionAndHint) {
    TformKavro& w = createWindow();
    // Places are relative to the control's parent, as geometry() reports them. Rows without a
    // caption or hint still have their existence and place checked.
    const ControlCase cases[] = {
        {"chkFullSearch", "full search", {16, 8, 81, 17}, "FullSearch/popup=History"},
        {"butP1", "P&1", {96, 8, 25, 17}, "Dette er et hint"},
        {"butP2", "P&2", {128, 8, 25, 17}, nullptr},
        {"butP3", "P&3", {160, 8, 25, 17}, nullptr},
        {"butP4", "P&4", {192, 8, 25, 17}, nullptr},
        {"butP5", "P&5", {224, 8, 25, 17}, "Dette er også et hint"},
        {"butM6", "M&6", {96, 32, 25, 17}, nullptr},
        {"butM7", "M&7", {128, 32, 25, 17}, nullptr},
        {"butS8", "S&8", {160, 32, 25, 17}, nullptr},
        {"butS9", "S&9", {192, 32, 25, 17}, nullptr},
        {"butS0", "S&0", {224, 32, 25, 17}, nullptr},
        {"GroupBox1", " Status ", {8, 8, 257, 73}, nullptr},
        {"Label1", "searchstring:", {16, 40, 81, 17}, nullptr},
        {"txtSearchString", nullptr, {16, 56, 121, 21}, "SearchString"},
        {"butSearch", "&Search", {144, 56, 57, 25}, nullptr},
        {"butCancel", "&Close", {208, 56, 41, 25}, nullptr},
        {"butRebuild", "&Rebuild", {272, 56, 73, 25}, "Rebuild datastructure"},
        {"butSelect", "&Select", {352, 56, 73, 25}, "Select folder"},
        {"Label2", "xxx folders found", {24, 80, 129, 13}, nullptr},
        {"lbFolders", nullptr, {16, 96, 497, 137}, nullptr},
        {"Panel1", nullptr, {258, 8, 4, 73}, nullptr},
        {"butAbout", "&About", {272, 8, 73, 17}, nullptr},
        {"butProp", "Pr&operties", {272, 32, 73, 17}, "Goto properties"},
        {"Button6", "&History", {352, 8, 73, 17}, "Show History"},
        {"Button7", "&PHistory", {352, 32, 73, 17}, "Show PHistory"},
        {"butClearHistory", "Clear History", {432, 8, 81, 17}, nullptr},
        {"butClose", "E&xit", {432, 32, 81, 17}, "Terminate Kavro"},
    };
    for (const ControlCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Controls are looked up by object name, so renaming one in the window breaks this test.
        auto* control = w.findChild<QWidget*>(QString::fromLatin1(c.name));
        ASSERT_NE(control, nullptr);
        EXPECT_EQ(control->geometry(), c.place);
        if (c.caption) {
            EXPECT_EQ(captionOf(control), QString::fromUtf8(c.caption));
        }
        // The texts are decoded as UTF-8 because one hint contains the letter ø, which takes two
        // bytes in this source.
        if (c.hint) {
            EXPECT_EQ(control->toolTip(), QString::fromUtf8(c.hint));
        }
    }
    auto* label3 = w.findChild<QLabel*>(QStringLiteral("Label3"));
    ASSERT_NE(label3, nullptr);
    EXPECT_EQ(label3->text(), QStringLiteral("Now building structure for drive: "));
    // findChild also searches nested widgets, so the parent is checked separately: this label
    // belongs to the status box, not to the window.
    EXPECT_EQ(label3->parentWidget(), ui(w).GroupBox1);
}

struct RowCase {
    const char* name;
    const char* fontName;
    int fontSize;
    int rowHeight;  // 0: at least the font's own height
};

// Rows 13 pixels apart at the designed size, also with a face of tall line spacing (Nimbus Sans
// stands in for the designed face where Liberation Sans is missing), and taller with a larger font.
TEST_F(WindowLayout, ResultListRowsAreThirteenPixelsApartAtTheDesignedFontSize) {
    const RowCase cases[] = {
        {"designed face", "MS Sans Serif", 8, 13},
        {"tall stand-in face", "Nimbus Sans", 8, 13},
        {"larger font", "Liberation Sans", 14, 0},
    };
    for (const RowCase& c : cases) {
        SCOPED_TRACE(c.name);
        setValue(kSectionGeneral, QStringLiteral("FontName"), QString::fromLatin1(c.fontName));
        setValue(kSectionGeneral, QStringLiteral("FontSize"), QString::number(c.fontSize));
        TformKavro& w = createWindow();
        w.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
        parts(w).searchPanel().showEmptyList();
        for (const char* p : {"C:\\a", "C:\\b", "C:\\c"})
            parts(w).searchPanel().addFolderItem(QString::fromLatin1(p));
        const int apart = ui(w).lbFolders->visualItemRect(ui(w).lbFolders->item(2)).top() -
                          ui(w).lbFolders->visualItemRect(ui(w).lbFolders->item(1)).top();
        if (c.rowHeight)
            EXPECT_EQ(apart, c.rowHeight);
        else
            EXPECT_GE(apart, QFontMetrics(ui(w).lbFolders->font()).height());
    }
    // "Change font" applies a new font to the shown list at once.
    TformKavro& w = window();
    QFont larger = w.font();
    larger.setPointSize(16);
    w.setFont(larger);
    const int taller = QFontMetrics(larger).height();
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return ui(w).lbFolders->visualItemRect(ui(w).lbFolders->item(1)).top() >= taller; },
        2000));
}

// Every caption and value is whole at the designed font and at larger ones, the layout scaled
// as a whole: the controls keep their order and proportions, and the window grows with them.
TEST_F(WindowLayout, EveryCaptionFitsItsControlAtAnyFontSize) {
    const struct {
        const char* fontName;
        int fontSize;
    } cases[] = {{"MS Sans Serif", 8}, {"MS Sans Serif", 11}, {"MS Sans Serif", 14},
                 {"DejaVu Sans", 20},  {"Nimbus Sans", 14},   {"DejaVu Serif", 12},
                 {"DejaVu Sans", 8},   {"DejaVu Sans", 9},    {"MS Sans Serif", 72}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.fontName) + " " + std::to_string(c.fontSize));
        setValue(kSectionGeneral, QStringLiteral("FontName"), QString::fromLatin1(c.fontName));
        setValue(kSectionGeneral, QStringLiteral("FontSize"), QString::number(c.fontSize));
        TformKavro& w = createWindow();
        w.show();
        ui(w).GroupBox1->show();  // the status box, as during a build
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
        EXPECT_EQ(cutCaptions(&w), QStringList());
        // The buttons right of the divider stay right of it; the window shows them all.
        EXPECT_GT(ui(w).butAbout->x(), ui(w).Panel1->geometry().right());
        EXPECT_GT(ui(w).butClearHistory->x(), ui(w).Button6->geometry().right());
        EXPECT_GE(w.width(), ui(w).butClose->geometry().right() + 1);
        parts(w).searchPanel().showEmptyList();
        EXPECT_GE(w.height(), ui(w).lbFolders->geometry().bottom() + 1);
        EXPECT_EQ(w.outerWidth(), TformKavro::LargeWidth);
    }
    // "Change font" lays the shown window out again, and back at the designed font exactly as
    // designed.
    TformKavro& w = window();
    QFont larger = w.font();
    larger.setFamily(QStringLiteral("MS Sans Serif"));
    larger.setPointSize(16);
    w.setFont(larger);
    // The status box's rows follow the font once its layout has run.
    EXPECT_TRUE(QTest::qWaitFor([&] { return cutCaptions(&w).isEmpty(); }, 2000))
        << cutCaptions(&w).join(QLatin1Char('\n')).toStdString();
    larger.setPointSize(8);
    w.setFont(larger);
    EXPECT_EQ(ui(w).butClearHistory->geometry(), QRect(432, 8, 81, 17));
    EXPECT_EQ(w.size(), QSize(529, 241));
}

// The style draws the " Status " title above the frame; the labels stay inside the frame.
TEST_F(WindowLayout, TheStatusLabelsStandInsideTheStatusBox) {
    TformKavro& w = createWindow();
    w.show();
    ui(w).GroupBox1->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    const QRect inside = ui(w).GroupBox1->contentsRect();
    // Starting at -1 lets the first label stand at 0. After that each label must begin below the
    // bottom of the one before, so none overlap.
    int lastBottom = -1;
    for (QLabel* label : {ui(w).Label3, ui(w).Label4, ui(w).Label5}) {
        SCOPED_TRACE(label->objectName().toStdString());
        EXPECT_TRUE(inside.contains(label->geometry()));
        EXPECT_GE(label->height(), 13);
        EXPECT_GT(label->y(), lastBottom);
        lastBottom = label->geometry().bottom();
    }
    EXPECT_EQ(ui(w).Label3->x(), 8);
    // QRect::right() is the last pixel inside, so a label 241 wide that starts at 8 ends at 8 +
    // 241 - 1 = 248.
    EXPECT_EQ(ui(w).Label3->geometry().right(), 8 + 241 - 1);
}

// Tab moves from the edit through the search row to the list and its buttons; the full-search
// check box comes last, at place 22.
TEST_F(WindowLayout, TabOrderFollowsTheSearchRow) {
    TformKavro& w = createWindow();
    QStringList chain;
    QWidget* next = ui(w).txtSearchString;
    // Qt's focus chain is a ring, so the walk ends when it is back at the edit. Only controls of
    // this window that accept Tab are kept. Hidden or disabled ones count too, which is why the
    // list has place 3 although it is not shown.
    do {
        if (next->window() == &w && next != &w && (next->focusPolicy() & Qt::TabFocus))
            chain << next->objectName();
        next = next->nextInFocusChain();
    } while (next != ui(w).txtSearchString);
    const std::pair<const char*, int> places[] = {
        {"txtSearchString", 0}, {"butSearch", 1},  {"butCancel", 2},      {"lbFolders", 3},
        {"butSelect", 4},       {"butRebuild", 5}, {"chkFullSearch", 22},
    };
    for (const auto& [name, place] : places) {
        SCOPED_TRACE(name);
        EXPECT_EQ(chain.indexOf(QString::fromLatin1(name)), place);
    }
    // Places count from 0, so with 23 stops the check box at 22 is the last one.
    EXPECT_EQ(chain.size(), 23);
}

TEST_F(WindowLayout, StartsWithTheSearchRowOnlyAndTheDialogButtonDisabled) {
    TformKavro& w = createWindow();
    EXPECT_EQ(w.windowTitle(), QStringLiteral(" Kavro v" KAVRO_VERSION));
    EXPECT_EQ(w.objectName(), QStringLiteral("formKavro"));
    EXPECT_TRUE(ui(w).GroupBox1->isHidden());
    EXPECT_TRUE(ui(w).lbFolders->isHidden());
    EXPECT_TRUE(ui(w).Label2->isHidden());
    EXPECT_FALSE(ui(w).butProp->isEnabled());
    EXPECT_EQ(ui(w).lbFolders->selectionMode(), QAbstractItemView::ExtendedSelection);
    const Qt::WindowFlags flags = w.windowFlags();
    // The flags allow closing but neither minimising nor maximising by a title-bar button.
    EXPECT_FALSE(flags & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
    // Fixed size: the user cannot resize.
    EXPECT_EQ(w.minimumSize(), w.maximumSize());
}

// Outer sizes map to a client area that shows what the original showed.
TEST_F(WindowLayout, OuterSizesMapToTheDesignedClientArea) {
    TformKavro& w = createWindow();
    w.setOuterSize(TformKavro::LargeWidth, TformKavro::ExpandedHeight);
    // setOuterSize takes the size including the frame; the client area that results must be
    // exactly this large.
    EXPECT_EQ(w.size(), QSize(529, 241));
    w.setOuterSize(TformKavro::SmallWidth, TformKavro::CompactHeight);
    EXPECT_EQ(w.outerWidth(), 273);
    EXPECT_EQ(w.outerHeight(), 116);
    // At the small width the divider is the last thing in view.
    EXPECT_GE(w.width(), ui(w).Panel1->geometry().right() + 1);
    EXPECT_LT(w.width(), ui(w).butAbout->x());
}

// The expected widths after one and after two double-clicks, so a case shows both directions of
// the toggle or that nothing moves.
struct DblClickCase {
    const char* name;
    bool startSmall;
    bool expanded;
    int widthAfterOne;
    int widthAfterTwo;
};

TEST_F(WindowLayout, DoubleClickOnTheBackgroundTogglesTheWidthOnlyWhileCompact) {
    const DblClickCase cases[] = {
        {"small start", true, false, TformKavro::LargeWidth, TformKavro::SmallWidth},
        {"large start", false, false, TformKavro::SmallWidth, TformKavro::LargeWidth},
        {"expanded", false, true, TformKavro::LargeWidth, TformKavro::LargeWidth},
    };
    for (const DblClickCase& c : cases) {
        SCOPED_TRACE(c.name);
        setValue(kSectionGeneral, QStringLiteral("StartSmall"),
                 c.startSmall ? QStringLiteral("1") : QStringLiteral("0"));
        TformKavro& w = createWindow();
        EXPECT_EQ(w.outerWidth(), c.startSmall ? TformKavro::SmallWidth : TformKavro::LargeWidth);
        EXPECT_EQ(w.outerHeight(), TformKavro::CompactHeight);
        if (c.expanded) parts(w).searchPanel().showEmptyList();
        const QPoint background(5, 5);
        QTest::mouseDClick(&w, Qt::LeftButton, Qt::NoModifier, background);
        EXPECT_EQ(w.outerWidth(), c.widthAfterOne);
        QTest::mouseDClick(&w, Qt::LeftButton, Qt::NoModifier, background);
        EXPECT_EQ(w.outerWidth(), c.widthAfterTwo);
        EXPECT_EQ(w.outerHeight(),
                  c.expanded ? TformKavro::ExpandedHeight : TformKavro::CompactHeight);
    }
}

// A click on the background brings the window forward with the focus in the edit; a click on
// a label is the label's own.
TEST_F(WindowLayout, AClickOnTheBackgroundReturnsTheFocusToTheEdit) {
    // The focus can only be checked in an active window, hence the wait before the first click.
    TformKavro& w = createWindow();
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    const struct {
        const char* name;
        QWidget* target;
        QPoint at;
        bool activates;
    } cases[] = {
        {"background", &w, QPoint(5, 5), true},
        {"label", ui(w).Label1, QPoint(5, 5), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Takes the focus away from the edit first. Otherwise the edit could still hold it from
        // the previous case and the label case would fail.
        ui(w).butRebuild->setFocus();
        QTest::mouseClick(c.target, Qt::LeftButton, Qt::NoModifier, c.at);
        EXPECT_EQ(ui(w).txtSearchString->hasFocus(), c.activates);
    }
}

}  // namespace
}  // namespace kavro::test
