// The permanent folder buttons P1 to P5, their context menu and the PHistory menus' contents.
#include <QAction>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>

#include "quickaccess/MenuCommands.h"
#include "quickaccess/QuickAccessParts.h"
#include "settings/SettingsStore.h"
#include "window/MessageBoxes.h"
#include "window/TformKavro.h"

namespace kavro {

namespace {
constexpr int kPermanentSlots = 5;

// Slots count from 1 while the list counts from 0. A number outside the list reads as an empty
// slot, so with three entries slot 5 is simply empty.
QString slotText(const QStringList& list, int n) {
    return n >= 1 && n <= list.size() ? list.at(n - 1) : QString();
}
}  // namespace

void buildPButtons(TformKavro& w) {
    MenuCommands& commands = MenuCommands::of(w);
    w.PopupMenu7 = newMenu(w, QStringLiteral("PopupMenu7"));
    for (int n = 1; n <= kPermanentSlots; ++n) {
        // For n = 2 the object name is ClearP21 and the caption "Clear P&2", where the ampersand
        // makes 2 the shortcut key.
        w.ClearP1[n] = addItem(w.PopupMenu7,
                               QStringLiteral("ClearP") + QString::number(n) + QStringLiteral("1"),
                               QStringLiteral("Clear P&%1").arg(n));
        commands.bind(w.ClearP1[n], [&w, n] { w.ClearP(n); });
    }
    for (int n = 1; n <= kPermanentSlots; ++n) {
        QPushButton* button = w.pButton(n);
        bindContextMenu(w, button, w.PopupMenu7, &TformKavro::PopupMenu7Popup);
        QObject::connect(button, &QPushButton::clicked, &w,
                         [&w, n] { w.guarded([&w, n] { w.butPClick(n); }); });
    }
}

// Brings everything that shows the P slots in line with PHistoryEntries: the ppopup and phist
// items, the AssignasP captions and the buttons. It writes nothing to the store, and the menu
// items must have been built before it is called.
void TformKavro::UpdatePkeys() {
    bool anyFilled = false;
    for (int n = 1; n <= kPermanentSlots; ++n) {
        const QString folder = slotText(PHistoryEntries, n);
        phist[n]->setVisible(false);
        QPushButton* button = pButton(n);
        if (!folder.isEmpty()) {
            anyFilled = true;
            // The digit is the item's shortcut key: slot 2 holding C:\Docs reads "&2 C:\Docs".
            ppopup[n]->setText(QStringLiteral("&") + QString::number(n) + QStringLiteral(" ") +
                               folder);
            ppopup[n]->setVisible(true);
            phist[n]->setText(folder);
            phist[n]->setVisible(true);
            // The first item may still be disabled from its time as the "Empty" placeholder.
            phist[n]->setEnabled(true);
            AssignasP[n]->setText(QStringLiteral("Replace P") + QString::number(n) +
                                  QStringLiteral("=") + folder);
            button->setEnabled(true);
            button->setToolTip(folder);
        } else {
            ppopup[n]->setVisible(false);
            button->setEnabled(false);  // the hint stays what it was
            AssignasP[n]->setText(QStringLiteral("Assign as P") + QString::number(n));
        }
    }
    // With no slot filled, the first phist item stands in as a disabled "Empty" line, so the
    // submenu is not blank and the line cannot be chosen.
    if (!anyFilled) {
        phist[1]->setText(QStringLiteral("Empty"));
        phist[1]->setVisible(true);
        phist[1]->setEnabled(false);
    }
}

// Uses the list's current item, not its selection. PopupMenu3Popup disables these items when two
// or more rows are selected.
void TformKavro::AssignasPClick(int n) {
    QListWidgetItem* current = lbFolders->currentItem();
    if (!current) return;
    AssignAs(n, current->text());
}

// Asks only when the slot already holds a folder; an empty slot is filled without a question.
// Refusing leaves the list, the buttons and the store untouched.
void TformKavro::AssignAs(int n, const QString& folder) {
    if (n < 1 || n > PHistoryEntries.size()) return;
    const QString old = PHistoryEntries.at(n - 1);
    if (!old.isEmpty()) {
        const QString lineBreak = QStringLiteral("\n\r\n\r");
        const QString question = QStringLiteral("Replace") + lineBreak + old + lineBreak +
                                 QStringLiteral("with") + lineBreak + folder;
        if (boxes().show(MessageBoxes::Kind::Confirm, MessageBoxes::Buttons::YesNo, question) !=
            MessageBoxes::Answer::Yes)
            return;
    }
    // The list is changed first because UpdatePkeys reads it. The store comes last, so the new
    // folder is already on the button when it is written.
    PHistoryEntries[n - 1] = folder;
    UpdatePkeys();
    SettingsStore store(iniPath());
    store.WriteString(kSectionPermanentHistory, entryName(n), folder);
}

void TformKavro::ClearP(int n) {
    if (n < 1 || n > PHistoryEntries.size()) return;
    if (boxes().show(MessageBoxes::Kind::Confirm, MessageBoxes::Buttons::YesNo,
                     QStringLiteral("Sure to clear P") + QString::number(n)) !=
        MessageBoxes::Answer::Yes)
        return;
    // Here the store is written before the refresh, the reverse of AssignAs. If writing throws,
    // the slot is already empty while its button is still enabled, a state butPClick copes with by
    // opening nothing.
    PHistoryEntries[n - 1].clear();
    {
        SettingsStore store(iniPath());
        store.WriteString(kSectionPermanentHistory, entryName(n), QString());
    }
    UpdatePkeys();
}

void TformKavro::butPClick(int n) {
    const QString folder = slotText(PHistoryEntries, n);
    // An emptied slot whose refresh failed may leave its button enabled: nothing to open then.
    if (folder.isEmpty()) return;
    OpenFolder(folder, false, false);
}

// Runs just before the menu opens, so that only filled slots can be cleared.
void TformKavro::PopupMenu7Popup() {
    for (int n = 1; n <= kPermanentSlots; ++n)
        ClearP1[n]->setEnabled(!slotText(PHistoryEntries, n).isEmpty());
}

}  // namespace kavro
