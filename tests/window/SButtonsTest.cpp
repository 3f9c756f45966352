// The search-string buttons S8, S9 and S0.
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>

#include "QuickAccessFixture.h"
#include "settings/SettingsStore.h"

namespace kavro::test {
namespace {

using SButtons = QuickAccessTest;

TEST_F(SButtons, AssigningStoresTheEditsTextInAllThreeValues) {
    struct Step {
        int slot;
        const char* text;
        QStringList stored;  // Entry1..Entry3 afterwards
        bool enabled;
        const char* hint;  // of the slot's button afterwards
    };
    // Filled slots are replaced without a question; the same text may sit in two slots; an
    // empty edit empties the slot and leaves the hint as it was.
    const Step steps[] = {
        {2, "temp", {"", "temp", ""}, true, "Search for: temp"},
        {2, "docs", {"", "docs", ""}, true, "Search for: docs"},
        {3, "docs", {"", "docs", "docs"}, true, "Search for: docs"},
        {2, "", {"", "", "docs"}, false, "Search for: docs"},
    };
    TformKavro& win = create();
    for (const Step& s : steps) {
        SCOPED_TRACE(s.slot);
        SCOPED_TRACE(s.text);
        ui(win).txtSearchString->setText(QString::fromUtf8(s.text));
        parts(win).sButtons().AssignSbut(s.slot);
        EXPECT_EQ(entries(kSectionSbutton, 3), s.stored);
        EXPECT_EQ(parts(win).sButtons().entries(), s.stored);
        EXPECT_EQ(ui(win).sButton(s.slot)->isEnabled(), s.enabled);
        EXPECT_EQ(ui(win).sButton(s.slot)->toolTip(), QString::fromUtf8(s.hint));
    }
    EXPECT_TRUE(boxes.shown.empty());
}

TEST_F(SButtons, SearchEditsContextMenuAssigns) {
    TformKavro& win = create();
    win.show();
    ui(win).txtSearchString->setText(QStringLiteral("proj"));
    chooseInNextPopup(QStringLiteral("AssignasS01"));
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(3, 3),
                            ui(win).txtSearchString->mapToGlobal(QPoint(3, 3)));
    QCoreApplication::sendEvent(ui(win).txtSearchString, &event);
    settle();

    ASSERT_EQ(popups.size(), 1u);
    EXPECT_EQ(popups[0].menu, QStringLiteral("PopupMenu5"));
    EXPECT_EQ(popups[0].visible, (QStringList{"Assign as S8", "Assign as S9", "Assign as S0"}));
    EXPECT_EQ(popups[0].pos, ui(win).txtSearchString->mapToGlobal(QPoint(3, 3)));
    EXPECT_EQ(value(kSectionSbutton, QStringLiteral("Entry3")), QStringLiteral("proj"));
    EXPECT_TRUE(ui(win).butS0->isEnabled());
}

TEST_F(SButtons, ButtonRunsItsStringThroughTheSearchButton) {
    // A string with a colon is opened as a folder path instead of being searched.
    setEntries(kSectionSbutton, {"", "c:\\data"});
    TformKavro& win = create();
    win.settings().CloseFormAfter = false;
    ui(win).txtSearchString->setText(QStringLiteral("other"));
    ASSERT_TRUE(ui(win).butS9->isEnabled());

    ui(win).butS9->click();

    EXPECT_EQ(ui(win).txtSearchString->text(), QStringLiteral("c:\\data"));
    EXPECT_EQ(launcher.paths(), QStringList{"c:\\data"});
    EXPECT_EQ(parts(win).opener().history().value(0), QStringLiteral("c:\\data"));
}

}  // namespace
}  // namespace kavro::test
