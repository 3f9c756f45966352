// Parts of the main window built alone, on a bare widget with their own controls: what they are
// given, what they show, and what they tell through their signals.
#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QWidget>

#include "FakeMessageBoxes.h"
#include "QtPrinters.h"
#include "settings/SettingsStore.h"
#include "window/ControlKit.h"
#include "window/HistoryMenus.h"
#include "window/MenuCommands.h"
#include "window/PButtons.h"
#include "window/ResultListMenu.h"

namespace kavro::test {
namespace {

using Answer = MessageBoxes::Answer;

// A bare window, scripted boxes, and menus whose popups are recorded and may choose an item.
class PartAlone : public ::testing::Test {
  protected:
    PartAlone()
        : commands(boxes, [this](QMenu* menu, QPoint) {
              popups << menu->objectName();
              if (choose.isEmpty()) return;
              for (QAction* item : menu->actions())
                  if (item->objectName() == choose) item->trigger();
              choose.clear();
          }) {}

    QString iniPath() const { return dir.filePath(QStringLiteral("Kavro.ini")); }
    template <class T = QPushButton>
    T* control(const char* name) const {
        T* found = window.findChild<T*>(QLatin1String(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    QAction* item(const char* name) const { return control<QAction>(name); }
    static void settle() { QCoreApplication::processEvents(); }

    QTemporaryDir dir;
    QWidget window;
    FakeMessageBoxes boxes;
    QStringList popups;
    QString choose;  // the item the next popup chooses
    MenuCommands commands;
};

TEST_F(PartAlone, PButtonsTellTheirSlotsAndTheChosenFolder) {
    {
        SettingsStore store(iniPath());
        store.WriteString(kSectionPermanentHistory, entryName(3), QStringLiteral("C:\\Work"));
    }
    PButtons part(window, boxes, commands, iniPath());
    QSignalSpy shown(&part, &PButtons::permanentChanged);
    QSignalSpy chosen(&part, &PButtons::folderChosen);
    {
        SettingsStore store(iniPath());
        part.load(store);
    }
    part.UpdatePkeys();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown.takeFirst().at(0).toStringList(), (QStringList{"", "", "C:\\Work", "", ""}));
    EXPECT_FALSE(control("butP1")->isEnabled());
    ASSERT_TRUE(control("butP3")->isEnabled());

    control("butP3")->click();
    ASSERT_EQ(chosen.size(), 1);
    EXPECT_EQ(chosen.takeFirst().at(0).toString(), QStringLiteral("C:\\Work"));

    // Clearing through the buttons' own menu asks, stores, and tells the emptied slots.
    boxes.script({Answer::Yes});
    item("ClearP31")->trigger();
    EXPECT_EQ(boxes.texts(), QStringList{"Sure to clear P3"});
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown.takeFirst().at(0).toStringList(), QStringList(5));
    EXPECT_FALSE(control("butP3")->isEnabled());
    SettingsStore store(iniPath());
    EXPECT_EQ(store.ReadString(kSectionPermanentHistory, entryName(3), kMissingMarker), QString());
}

// A slot that fails ends the handler that emitted, which reports the error once: the window's
// other slots of that signal do not run.
TEST_F(PartAlone, AnErrorOfASlotEndsTheEmittingHandler) {
    {
        SettingsStore store(iniPath());
        store.WriteString(kSectionPermanentHistory, entryName(1), QStringLiteral("C:\\A"));
    }
    PButtons part(window, boxes, commands, iniPath());
    {
        SettingsStore store(iniPath());
        part.load(store);
    }
    part.UpdatePkeys();
    int laterSlots = 0;
    QObject::connect(&part, &PButtons::folderChosen, &window, [](const QString& folder) {
        relaySlot([&] { throw StoreError(QStringLiteral("Cannot record ") + folder); });
    });
    QObject::connect(&part, &PButtons::folderChosen, &window,
                     [&] { relaySlot([&] { ++laterSlots; }); });

    control("butP1")->click();
    EXPECT_EQ(boxes.texts(), QStringList{"Cannot record C:\\A."});
    EXPECT_EQ(laterSlots, 0);

    // Nothing of the failure is left over for the next click.
    boxes.clear();
    QObject::disconnect(&part, &PButtons::folderChosen, &window, nullptr);
    QObject::connect(&part, &PButtons::folderChosen, &window,
                     [&] { relaySlot([&] { ++laterSlots; }); });
    control("butP1")->click();
    EXPECT_TRUE(boxes.shown.empty());
    EXPECT_EQ(laterSlots, 1);
}

TEST_F(PartAlone, HistoryMenusShowWhatTheyAreToldAndTellTheChoiceAfterTheMenuHasClosed) {
    HistoryMenus part(window, boxes, commands);
    part.showHistory({"C:\\A", "", "C:\\C&D"});
    part.showPermanent({"", "C:\\P2"});
    QStringList told;
    QObject::connect(&part, &HistoryMenus::historyChosen,
                     [&](int n) { told << QStringLiteral("history %1").arg(n); });
    QObject::connect(&part, &HistoryMenus::permanentChosen,
                     [&](int n) { told << QStringLiteral("permanent %1").arg(n); });
    QObject::connect(&part, &HistoryMenus::activateRequested, [&] { told << "activate"; });

    QStringList captions;
    for (const QAction* a : part.historyMenu()->actions())
        if (a->isVisible())
            captions << a->text().remove(
                QRegularExpression(QStringLiteral("[\\x{2066}-\\x{2069}]")));
    EXPECT_EQ(captions, (QStringList{"&0 C:\\A", "&2 C:\\C&&D"}));

    // The chosen entry is told once the menu has closed and the window has been asked back.
    choose = QStringLiteral("popup3");
    control("Button6")->click();
    settle();
    choose = QStringLiteral("ppopup2");
    control("Button7")->click();
    settle();
    EXPECT_EQ(popups, (QStringList{"PopupMenu1", "PopupMenu2"}));
    EXPECT_EQ(told, (QStringList{"activate", "history 3", "activate", "permanent 2"}));

    // Clear History asks first; only Yes tells it.
    told.clear();
    for (Answer answer : {Answer::No, Answer::Yes}) {
        QSignalSpy clear(&part, &HistoryMenus::clearHistoryRequested);
        boxes.script({answer});
        control("butClearHistory")->click();
        EXPECT_EQ(clear.size(), answer == Answer::Yes ? 1 : 0);
    }
    EXPECT_EQ(told, (QStringList{"activate", "activate"}));
}

TEST_F(PartAlone, ResultListMenuTellsTheFoldersItsItemsApplyTo) {
    auto* list = new QListWidget(&window);
    list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    for (const char* folder : {"C:\\a", "C:\\b", "C:\\c"}) list->addItem(QLatin1String(folder));
    ResultListMenu part(window, *list, boxes, commands);
    list->item(0)->setSelected(true);
    list->item(2)->setSelected(true);
    list->setCurrentRow(2, QItemSelectionModel::NoUpdate);
    QSignalSpy assign(&part, &ResultListMenu::assignPermanentRequested);
    QSignalSpy add(&part, &ResultListMenu::addToGroupRequested);
    QSignalSpy all(&part, &ResultListMenu::assignGroupRequested);

    item("AssignasP4")->trigger();
    item("AddtoM7")->trigger();
    item("AssignallinlistboxtoM6")->trigger();

    ASSERT_EQ(assign.size(), 1);
    EXPECT_EQ(assign[0][0].toInt(), 4);
    EXPECT_EQ(assign[0][1].toString(), QStringLiteral("C:\\c"));
    ASSERT_EQ(add.size(), 1);
    EXPECT_EQ(add[0][0].toInt(), 2);
    EXPECT_EQ(add[0][1].toStringList(), (QStringList{"C:\\a", "C:\\c"}));
    ASSERT_EQ(all.size(), 1);
    EXPECT_EQ(all[0][0].toInt(), 1);
    EXPECT_EQ(all[0][1].toStringList(), (QStringList{"C:\\a", "C:\\b", "C:\\c"}));

    // Without a current entry the terminal is refused in a box and nothing is told.
    QSignalSpy shell(&part, &ResultListMenu::shellRequested);
    list->setCurrentItem(nullptr);
    item("OpenDOSbox")->trigger();
    EXPECT_EQ(shell.size(), 0);
    EXPECT_EQ(boxes.texts(), QStringList{"Please select a folder first !!!"});
}

}  // namespace
}  // namespace kavro::test
