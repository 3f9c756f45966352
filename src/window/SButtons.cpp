/*
 * Keeps three stored search texts, each tied to one button and one menu item. load fills the slots
 * from the settings and enables the buttons whose slot has text. A menu item calls AssignSbut,
 * which puts the text last given to setSearchText into its slot and writes the settings file. A
 * click sends the slot's text out through searchRequested. Slot numbers run from 1 to 3, while the
 * lists behind them start at 0.
 */
#include "window/SButtons.h"

#include <QAction>
#include <QMenu>
#include <QPushButton>

#include "settings/SettingsStore.h"
#include "window/ControlKit.h"
#include "window/MenuCommands.h"

namespace kavro {

namespace {
constexpr int kSearchSlots = 3;
const char* const kDigits[kSearchSlots] = {"8", "9", "0"};
const QString kHintPrefix = QStringLiteral("Search for: ");
}  // namespace

// The slot list starts with three empty strings, so each slot can be indexed before load has run.
SButtons::SButtons(QWidget& window, MessageBoxes& boxes, MenuCommands& commands, QString iniPath)
    : m_boxes(boxes), m_iniPath(std::move(iniPath)), SbuttonEntries(kSearchSlots) {
    butS8 = makeButton(&window, "butS8", QStringLiteral("S&8"), QRect(160, 32, 25, 17));
    butS9 = makeButton(&window, "butS9", QStringLiteral("S&9"), QRect(192, 32, 25, 17));
    butS0 = makeButton(&window, "butS0", QStringLiteral("S&0"), QRect(224, 32, 25, 17));

    PopupMenu5 = newMenu(&window, QStringLiteral("PopupMenu5"));
    for (int k = 1; k <= kSearchSlots; ++k) {
        const QString digit = QLatin1String(kDigits[k - 1]);
        QAction* item =
            addItem(PopupMenu5, QStringLiteral("AssignasS") + digit + QStringLiteral("1"),
                    QStringLiteral("Assign as S") + digit);
        commands.bind(item, [this, k] { AssignSbut(k); });
    }

    for (int k = 1; k <= kSearchSlots; ++k) {
        QPushButton* button = sButton(k);
        button->setEnabled(false);
        connect(button, &QPushButton::clicked, this, [this, button, k] {
            runGuarded(m_boxes, [this, button, k] { SearchClick(button, k); });
        });
    }
}

QPushButton* SButtons::sButton(int k) const {
    QPushButton* const buttons[] = {butS8, butS9, butS0};
    return k >= 1 && k <= kSearchSlots ? buttons[k - 1] : nullptr;
}

void SButtons::load(SettingsStore& store) {
    for (int k = 1; k <= kSearchSlots; ++k) {
        sButton(k)->setEnabled(true);
        SbuttonEntries[k - 1] = readAndRepair(store, kSectionSbutton, entryName(k));
        if (SbuttonEntries[k - 1].isEmpty()) sButton(k)->setEnabled(false);
    }
    for (int k = 1; k <= kSearchSlots; ++k)
        sButton(k)->setToolTip(kHintPrefix + SbuttonEntries[k - 1]);
}

void SButtons::AssignSbut(int k) {
    if (k < 1 || k > kSearchSlots) return;
    const QString s = m_searchText;
    // An empty search text is stored like any other: it clears the slot and disables its button
    // below.
    SbuttonEntries[k - 1] = s;
    QPushButton* button = sButton(k);
    if (!s.isEmpty()) {
        button->setEnabled(true);
        button->setToolTip(kHintPrefix + s);
    } else {
        button->setEnabled(false);  // the hint stays what it was
    }
    SettingsStore store(m_iniPath);
    // The whole list is handed over, not just slot k, so the other two slots go along with the
    // values held in memory.
    store.WriteStrings(kSectionSbutton, entryList(SbuttonEntries));
}

void SButtons::SearchClick(QObject* sender, int k) {
    Q_UNUSED(sender);  // the Search handler does not look at its sender
    if (k < 1 || k > kSearchSlots) return;
    emit searchRequested(SbuttonEntries.at(k - 1));
    rethrowRelayed();
}

}  // namespace kavro
