#include "window/PButtons.h"

#include <QAction>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>

#include "components/MessageBoxes.h"
#include "components/PathDisplay.h"
#include "settings/SettingsStore.h"
#include "window/ControlKit.h"
#include "window/FolderOpener.h"
#include "window/HistoryMenus.h"
#include "window/MenuCommands.h"
#include "window/ResultListMenu.h"
#include "window/SearchPanel.h"
#include "window/TformKavro.h"
#include "window/TrayBinding.h"

namespace kavro {

namespace {
constexpr int kPermanentSlots = 5;
}  // namespace

PButtons::PButtons(TformKavro& form) : m_form(form), PHistoryEntries(kPermanentSlots) {
    QPushButton** buttons[] = {&butP1, &butP2, &butP3, &butP4, &butP5};
    const char* names[] = {"butP1", "butP2", "butP3", "butP4", "butP5"};
    for (int i = 0; i < kPermanentSlots; ++i) {
        const QString hint =
            i == 4 ? QStringLiteral("Dette er også et hint") : QStringLiteral("Dette er et hint");
        *buttons[i] = makeButton(&form, names[i], QStringLiteral("P&%1").arg(i + 1),
                                 QRect(96 + 32 * i, 8, 25, 17), hint);
        (*buttons[i])->setEnabled(false);
    }

    MenuCommands& commands = form.menuCommands();
    PopupMenu7 = newMenu(&form, QStringLiteral("PopupMenu7"));
    for (int n = 1; n <= kPermanentSlots; ++n) {
        ClearP1[n] =
            addItem(PopupMenu7, QStringLiteral("ClearP") + QString::number(n) + QStringLiteral("1"),
                    QStringLiteral("Clear P&%1").arg(n));
        commands.bind(ClearP1[n], [this, n] { ClearP(n); });
    }
    for (int n = 1; n <= kPermanentSlots; ++n) {
        QPushButton* button = pButton(n);
        commands.bindContextMenu(button, PopupMenu7, [this] { PopupMenu7Popup(); });
        connect(button, &QPushButton::clicked, this,
                [this, n] { m_form.guarded([this, n] { butPClick(n); }); });
    }
}

QPushButton* PButtons::pButton(int n) const {
    QPushButton* const buttons[] = {butP1, butP2, butP3, butP4, butP5};
    return n >= 1 && n <= kPermanentSlots ? buttons[n - 1] : nullptr;
}

void PButtons::load(SettingsStore& store) {
    // Slot by slot, so that a store error part-way leaves the list at its full length.
    for (int n = 1; n <= kPermanentSlots; ++n)
        PHistoryEntries[n - 1] = readAndRepair(store, kSectionPermanentHistory, entryName(n));
}

void PButtons::UpdatePkeys() {
    for (int n = 1; n <= kPermanentSlots; ++n) {
        const QString folder = PHistoryEntries.at(n - 1);
        QPushButton* button = pButton(n);
        button->setEnabled(!folder.isEmpty());
        // Else the hint stays what it was.
        if (!folder.isEmpty()) button->setToolTip(displayPath(folder));
    }
    m_form.historyMenus().showPermanent(PHistoryEntries);
    m_form.tray().showPermanent(PHistoryEntries);
    m_form.resultListMenu().showPermanent(PHistoryEntries);
}

void PButtons::AssignasPClick(int n) {
    QListWidgetItem* current = m_form.searchPanel().list().currentItem();
    if (!current) return;
    AssignAs(n, current->text());
}

void PButtons::AssignAs(int n, const QString& folder) {
    if (n < 1 || n > kPermanentSlots) return;
    const QString old = PHistoryEntries.at(n - 1);
    if (!old.isEmpty()) {
        const QString lineBreak = QStringLiteral("\n\r\n\r");
        const QString question = QStringLiteral("Replace") + lineBreak + displayPath(old) +
                                 lineBreak + QStringLiteral("with") + lineBreak +
                                 displayPath(folder);
        if (m_form.boxes().show(MessageBoxes::Kind::Confirm, MessageBoxes::Buttons::YesNo,
                                question) != MessageBoxes::Answer::Yes)
            return;
    }
    PHistoryEntries[n - 1] = folder;
    UpdatePkeys();
    SettingsStore store(m_form.iniPath());
    store.WriteString(kSectionPermanentHistory, entryName(n), folder);
}

void PButtons::ClearP(int n) {
    if (n < 1 || n > kPermanentSlots) return;
    if (m_form.boxes().show(MessageBoxes::Kind::Confirm, MessageBoxes::Buttons::YesNo,
                            QStringLiteral("Sure to clear P") + QString::number(n)) !=
        MessageBoxes::Answer::Yes)
        return;
    PHistoryEntries[n - 1].clear();
    {
        SettingsStore store(m_form.iniPath());
        store.WriteString(kSectionPermanentHistory, entryName(n), QString());
    }
    UpdatePkeys();
}

void PButtons::butPClick(int n) {
    const QString folder = slotText(PHistoryEntries, n);
    // An emptied slot whose refresh failed may leave its button enabled: nothing to open then.
    if (folder.isEmpty()) return;
    m_form.opener().OpenFolder(folder, false, false);
}

void PButtons::PopupMenu7Popup() {
    for (int n = 1; n <= kPermanentSlots; ++n)
        ClearP1[n]->setEnabled(!PHistoryEntries.at(n - 1).isEmpty());
}

}  // namespace kavro
