// The History and PHistory popup menus, the Clear History button and the full-search check box.
#include <QAction>
#include <QCheckBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>

#include "quickaccess/MenuCommands.h"
#include "quickaccess/QuickAccessParts.h"
#include "settings/SettingsStore.h"
#include "window/MessageBoxes.h"
#include "window/TformKavro.h"

namespace kavro {

namespace {
constexpr int kHistorySlots = 10;
constexpr int kPermanentSlots = 5;

QString slotText(const QStringList& list, int n) {
    return n >= 1 && n <= list.size() ? list.at(n - 1) : QString();
}
}  // namespace

void buildHistoryMenus(TformKavro& w) {
    MenuCommands& commands = MenuCommands::of(w);

    w.PopupMenu1 = newMenu(w, QStringLiteral("PopupMenu1"));
    for (int n = 1; n <= kHistorySlots; ++n) {
        w.popup[n] = addItem(w.PopupMenu1, QStringLiteral("popup%1").arg(n), QString());
        w.popup[n]->setVisible(false);
        commands.bind(w.popup[n], [&w, n] { w.popupClick(n); });
    }

    w.PopupMenu2 = newMenu(w, QStringLiteral("PopupMenu2"));
    for (int n = 1; n <= kPermanentSlots; ++n) {
        w.ppopup[n] = addItem(w.PopupMenu2, QStringLiteral("ppopup%1").arg(n), QString());
        w.ppopup[n]->setVisible(false);
        commands.bind(w.ppopup[n], [&w, n] { w.ppopupClick(n); });
    }

    bindContextMenu(w, w.chkFullSearch, w.PopupMenu1, nullptr);
    // The check box runs its handler on every change of state, also a programmatic one.
    QObject::connect(w.chkFullSearch, &QCheckBox::toggled, &w,
                     [&w] { w.guarded([&w] { w.chkFullSearchClick(); }); });
    QObject::connect(w.Button6, &QPushButton::clicked, &w,
                     [&w] { w.guarded([&w] { w.Button6Click(); }); });
    QObject::connect(w.Button7, &QPushButton::clicked, &w,
                     [&w] { w.guarded([&w] { w.Button7Click(); }); });
    QObject::connect(w.butClearHistory, &QPushButton::clicked, &w,
                     [&w] { w.guarded([&w] { w.butClearHistoryClick(); }); });
}

void TformKavro::UpdateHistory() {
    bool anyFilled = false;
    for (int n = 1; n <= kHistorySlots; ++n) {
        hist[n]->setVisible(false);
        popup[n]->setVisible(false);
        const QString folder = slotText(HistoryEntries, n);
        if (folder.isEmpty()) continue;
        anyFilled = true;
        hist[n]->setText(folder);
        hist[n]->setVisible(true);
        hist[n]->setEnabled(true);
        popup[n]->setText(QStringLiteral("&") + QString::number(n - 1) + QStringLiteral(" ") +
                          folder);
        popup[n]->setVisible(true);
    }
    if (!anyFilled) {
        hist[1]->setText(QStringLiteral("Empty"));
        hist[1]->setVisible(true);
        hist[1]->setEnabled(false);
    }
}

void TformKavro::Button6Click() {
    const QRect frame = frameGeometry();
    MenuCommands::of(*this).popup(PopupMenu1, QPoint(frame.left() + 40, frame.top() + 30));
    AppActivate();
}

void TformKavro::Button7Click() {
    const QRect frame = frameGeometry();
    MenuCommands::of(*this).popup(PopupMenu2, QPoint(frame.left() + 100, frame.top() + 50));
    AppActivate();
}

// The folder is the list's entry at the moment of the choice, not the item's caption. An item
// can outlive its entry: a store error while the history or a P slot is cleared leaves the menus
// unrefreshed. An emptied entry opens nothing, as an emptied P slot's button does; opening it
// would launch the file manager on no folder and record the empty text in the history.
void TformKavro::popupClick(int n) {
    const QString folder = slotText(HistoryEntries, n);
    if (folder.isEmpty()) return;
    OpenFolder(folder, false, false);
}

void TformKavro::ppopupClick(int n) {
    const QString folder = slotText(PHistoryEntries, n);
    if (folder.isEmpty()) return;
    OpenFolder(folder, false, false);
}

void TformKavro::butClearHistoryClick() {
    const auto answer = boxes().show(MessageBoxes::Kind::Confirm, MessageBoxes::Buttons::YesNo,
                                     QStringLiteral("Are You sure You want to clear the history"));
    if (answer == MessageBoxes::Answer::Yes) {
        {
            SettingsStore store(iniPath());
            for (int n = 1; n <= kHistorySlots; ++n) {
                // Stored first: a failing write leaves this entry and the later ones as they were.
                store.WriteString(kSectionHistory, entryName(n), QString());
                if (n <= HistoryEntries.size()) HistoryEntries[n - 1].clear();
            }
        }
        UpdateHistory();
    }
    AppActivate();
}

void TformKavro::chkFullSearchClick() {
    if (FormCreated) txtSearchString->setFocus();
}

}  // namespace kavro
