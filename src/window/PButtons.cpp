/*
 * Keeps five folder slots in a list, mirrors them in five buttons and a Clear menu, and stores
 * them in the permanent history section of the settings file. Slot numbers run from 1 to 5, while
 * the list counts from 0. Changes go through setSlot(), which announces them at once; the buttons
 * follow when UpdatePkeys() is called. load() does not call it, so after loading the caller has
 * to. A click emits the slot's folder and opens nothing itself.
 */
#include "window/PButtons.h"

#include <QAction>
#include <QMenu>
#include <QPushButton>

#include "components/MessageBoxes.h"
#include "components/PathDisplay.h"
#include "settings/SettingsStore.h"
#include "window/ControlKit.h"
#include "window/MenuCommands.h"

namespace kavro {

namespace {
constexpr int kPermanentSlots = 5;
}  // namespace

PButtons::PButtons(QWidget& window, MessageBoxes& boxes, MenuCommands& commands, QString iniPath)
    : m_boxes(boxes), m_iniPath(std::move(iniPath)), PHistoryEntries(kPermanentSlots) {
    QPushButton** buttons[] = {&butP1, &butP2, &butP3, &butP4, &butP5};
    const char* names[] = {"butP1", "butP2", "butP3", "butP4", "butP5"};
    for (int i = 0; i < kPermanentSlots; ++i) {
        const QString hint =
            i == 4 ? QStringLiteral("Dette er også et hint") : QStringLiteral("Dette er et hint");
        *buttons[i] = makeButton(&window, names[i], QStringLiteral("P&%1").arg(i + 1),
                                 QRect(96 + 32 * i, 8, 25, 17), hint);
        (*buttons[i])->setEnabled(false);
    }

    PopupMenu7 = newMenu(&window, QStringLiteral("PopupMenu7"));
    for (int n = 1; n <= kPermanentSlots; ++n) {
        // Index 0 of the array stays null, so that the slot number can serve as the index. For n =
        // 3 the object name is ClearP31.
        ClearP1[n] =
            addItem(PopupMenu7, QStringLiteral("ClearP") + QString::number(n) + QStringLiteral("1"),
                    QStringLiteral("Clear P&%1").arg(n));
        commands.bind(ClearP1[n], [this, n] { ClearP(n); });
    }
    for (int n = 1; n <= kPermanentSlots; ++n) {
        QPushButton* button = pButton(n);
        commands.bindContextMenu(button, PopupMenu7, [this] { PopupMenu7Popup(); });
        connect(button, &QPushButton::clicked, this,
                [this, n] { runGuarded(m_boxes, [this, n] { butPClick(n); }); });
    }
}

QPushButton* PButtons::pButton(int n) const {
    QPushButton* const buttons[] = {butP1, butP2, butP3, butP4, butP5};
    return n >= 1 && n <= kPermanentSlots ? buttons[n - 1] : nullptr;
}

void PButtons::load(SettingsStore& store) {
    // Slot by slot, so that a store error part-way leaves the list at its full length.
    for (int n = 1; n <= kPermanentSlots; ++n)
        setSlot(n, readAndRepair(store, kSectionPermanentHistory, entryName(n)));
}

void PButtons::setSlot(int n, const QString& folder) {
    PHistoryEntries[n - 1] = folder;
    emit slotsChanged(PHistoryEntries);
}

void PButtons::UpdatePkeys() {
    for (int n = 1; n <= kPermanentSlots; ++n) {
        const QString folder = PHistoryEntries.at(n - 1);
        QPushButton* button = pButton(n);
        button->setEnabled(!folder.isEmpty());
        // Else the hint stays what it was.
        if (!folder.isEmpty()) button->setToolTip(displayPath(folder));
    }
    emit permanentChanged(PHistoryEntries);
    rethrowRelayed();
}

void PButtons::AssignAs(int n, const QString& folder) {
    if (n < 1 || n > kPermanentSlots) return;
    // A filled slot asks even when it already holds the same folder; an empty one is filled
    // without asking.
    const QString old = PHistoryEntries.at(n - 1);
    if (!old.isEmpty()) {
        const QString lineBreak = QStringLiteral("\n\r\n\r");
        const QString question = QStringLiteral("Replace") + lineBreak + displayPath(old) +
                                 lineBreak + QStringLiteral("with") + lineBreak +
                                 displayPath(folder);
        if (m_boxes.show(MessageBoxes::Kind::Confirm, MessageBoxes::Buttons::YesNo, question) !=
            MessageBoxes::Answer::Yes)
            return;
    }
    // The list and the buttons change before the file is written, so directly connected handlers
    // of both signals run while the file still has the old value.
    setSlot(n, folder);
    UpdatePkeys();
    SettingsStore store(m_iniPath);
    store.WriteString(kSectionPermanentHistory, entryName(n), folder);
}

void PButtons::ClearP(int n) {
    if (n < 1 || n > kPermanentSlots) return;
    if (m_boxes.show(MessageBoxes::Kind::Confirm, MessageBoxes::Buttons::YesNo,
                     QStringLiteral("Sure to clear P") + QString::number(n)) !=
        MessageBoxes::Answer::Yes)
        return;
    // The order differs from AssignAs(): the file is written between the list and the buttons. If
    // the store throws, the slot is empty in memory but its button is still enabled, which
    // butPClick() allows for.
    setSlot(n, QString());
    {
        SettingsStore store(m_iniPath);
        store.WriteString(kSectionPermanentHistory, entryName(n), QString());
    }
    UpdatePkeys();
}

void PButtons::butPClick(int n) {
    // A copy of the text, so it stays the same if a handler of the signal changes the slots.
    const QString folder = slotText(PHistoryEntries, n);
    // An emptied slot whose refresh failed may leave its button enabled: nothing to open then.
    if (folder.isEmpty()) return;
    emit folderChosen(folder);
    rethrowRelayed();
}

void PButtons::PopupMenu7Popup() {
    // Taken from the list and not from the buttons, which may lag behind it.
    for (int n = 1; n <= kPermanentSlots; ++n)
        ClearP1[n]->setEnabled(!PHistoryEntries.at(n - 1).isEmpty());
}

}  // namespace kavro
