// The search-string buttons S8, S9 and S0 and the search edit's context menu.
#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>

#include "quickaccess/MenuCommands.h"
#include "quickaccess/QuickAccessParts.h"
#include "settings/SettingsStore.h"
#include "window/TformKavro.h"

namespace kavro {

namespace {
constexpr int kSearchSlots = 3;
// Indexed by slot number minus 1, in keyboard order: slot 1 is S8, slot 2 is S9 and slot 3 is S0.
const char* const kDigits[kSearchSlots] = {"8", "9", "0"};
}  // namespace

void buildSButtons(TformKavro& w) {
    MenuCommands& commands = MenuCommands::of(w);
    w.PopupMenu5 = newMenu(w, QStringLiteral("PopupMenu5"));
    for (int k = 1; k <= kSearchSlots; ++k) {
        const QString digit = QLatin1String(kDigits[k - 1]);
        QAction* item =
            addItem(w.PopupMenu5, QStringLiteral("AssignasS") + digit + QStringLiteral("1"),
                    QStringLiteral("Assign as S") + digit);
        commands.bind(item, [&w, k] { w.AssignSbut(k); });
    }
    // The items need no state set beforehand, hence the null method. The custom policy also means
    // that this menu takes the place of the edit's standard one.
    bindContextMenu(w, w.txtSearchString, w.PopupMenu5, nullptr);

    for (int k = 1; k <= kSearchSlots; ++k) {
        QPushButton* button = w.sButton(k);
        QObject::connect(button, &QPushButton::clicked, &w, [&w, button, k] {
            w.guarded([&w, button, k] { w.SearchClick(button, k); });
        });
    }
}

// Stores the present search text in slot k. An empty text is accepted and works as clearing: the
// slot becomes empty and its button is disabled.
void TformKavro::AssignSbut(int k) {
    if (k < 1 || k > SbuttonEntries.size()) return;
    const QString s = txtSearchString->text();
    SbuttonEntries[k - 1] = s;
    QPushButton* button = sButton(k);
    if (!s.isEmpty()) {
        button->setEnabled(true);
        button->setToolTip(QStringLiteral("Search for: ") + s);
    } else {
        button->setEnabled(false);  // the hint stays what it was
    }
    SettingsStore store(iniPath());
    // All three entries are written, not just the changed one. value() gives an empty string for a
    // slot the list does not have, where at() would fail.
    for (int j = 1; j <= kSearchSlots; ++j)
        store.WriteString(kSectionSbutton, entryName(j), SbuttonEntries.value(j - 1));
}

void TformKavro::SearchClick(QObject* sender, int k) {
    Q_UNUSED(sender);  // the Search handler does not look at its sender
    if (k < 1 || k > SbuttonEntries.size()) return;
    // The slot's text replaces what is in the edit before the search handler is called.
    txtSearchString->setText(SbuttonEntries.at(k - 1));
    butSearchClick();
}

}  // namespace kavro
