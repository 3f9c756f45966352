/*
 * Builds the context menu of the result list and turns its choices into signals; apart from the
 * clipboard copy, the work is left to whoever is connected. Before each popup, the items for one
 * folder are enabled or disabled by the number of selected rows. The list is read when a command
 * runs, not when the menu opens. The items for one folder take the current entry, while the group
 * items take the selected rows or the whole list. showPermanent() relabels the P items from the
 * slots it is given.
 */
#include "window/ResultListMenu.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QListWidget>
#include <QMenu>

#include "components/MessageBoxes.h"
#include "components/PathDisplay.h"
#include "window/ControlKit.h"
#include "window/FolderListItem.h"
#include "window/MenuCommands.h"

namespace kavro {

namespace {
constexpr int kPermanentSlots = 5;
}  // namespace

ResultListMenu::ResultListMenu(QWidget& window, QListWidget& list, MessageBoxes& boxes,
                               MenuCommands& commands)
    : m_list(list), m_boxes(boxes) {
    QMenu* menu = PopupMenu3 = newMenu(&window, QStringLiteral("PopupMenu3"));
    OpenDOSbox =
        addItem(menu, QStringLiteral("OpenDOSbox"), QStringLiteral("&Open DOSbox at location"));
    Copytoclipboard = addItem(menu, QStringLiteral("Copytoclipboard"),
                              QStringLiteral("&Copy location to clipboard"));
    addSeparator(menu, QStringLiteral("N2"));
    for (int n = 1; n <= kPermanentSlots; ++n)
        AssignasP[n] = addItem(menu, QStringLiteral("AssignasP") + QString::number(n),
                               QStringLiteral("Assign as P") + QString::number(n));
    addSeparator(menu, QStringLiteral("N3"));
    AddtoM6 = addItem(menu, QStringLiteral("AddtoM6"), QStringLiteral("Add to M6"));
    AddtoM7 = addItem(menu, QStringLiteral("AddtoM7"), QStringLiteral("Add to M7"));
    addSeparator(menu, QStringLiteral("N5"));
    AssignallinlistboxtoM6 = addItem(menu, QStringLiteral("AssignallinlistboxtoM6"),
                                     QStringLiteral("Assign all in listbox to M6"));
    AssignallinlistboxtoM7 = addItem(menu, QStringLiteral("AssignallinlistboxtoM7"),
                                     QStringLiteral("Assign all in listbox to M7"));
    addSeparator(menu, QStringLiteral("N6"));
    Deletemarkedfoldersinlist1 = addItem(menu, QStringLiteral("Deletemarkedfoldersinlist1"),
                                         QStringLiteral("Clear marked folders in list"));

    commands.bind(OpenDOSbox, [this] { OpenDOSboxClick(); });
    commands.bind(Copytoclipboard, [this] { CopytoclipboardClick(); });
    // Without a current entry the choice does nothing, unlike the shell item, which shows a
    // message.
    for (int n = 1; n <= kPermanentSlots; ++n)
        commands.bind(AssignasP[n], [this, n] {
            // The list's current entry.
            if (QListWidgetItem* current = m_list.currentItem())
                emit assignPermanentRequested(n, current->text());
        });
    for (int g = 1; g <= 2; ++g) {
        // Group 1 is M6 and group 2 is M7; true asks for the selected rows, false for every row.
        // With nothing selected, the add signal carries an empty list.
        commands.bind(g == 1 ? AddtoM6 : AddtoM7,
                      [this, g] { emit addToGroupRequested(g, folders(true)); });
        commands.bind(g == 1 ? AssignallinlistboxtoM6 : AssignallinlistboxtoM7,
                      [this, g] { emit assignGroupRequested(g, folders(false)); });
    }
    commands.bind(Deletemarkedfoldersinlist1, [this] { emit deleteMarkedRequested(); });

    commands.bindContextMenu(&list, menu, [this] { PopupMenu3Popup(); });
}

QStringList ResultListMenu::folders(bool selectedOnly) const {
    QStringList out;
    // Walks the rows from top to bottom, so the result has the list's order and not the order in
    // which the rows were selected.
    for (int row = 0; row < m_list.count(); ++row) {
        const QListWidgetItem* item = m_list.item(row);
        if (!selectedOnly || item->isSelected()) out << item->text();
    }
    return out;
}

void ResultListMenu::showPermanent(const QStringList& permanent) {
    for (int n = 1; n <= kPermanentSlots; ++n) {
        const QString folder = slotText(permanent, n);
        // An empty slot 2 gives "Assign as P2"; a filled one gives "Replace P2=" followed by the
        // folder as displayPath() returns it.
        AssignasP[n]->setText(folder.isEmpty() ? QStringLiteral("Assign as P") + QString::number(n)
                                               : QStringLiteral("Replace P") + QString::number(n) +
                                                     QStringLiteral("=") + displayPath(folder));
    }
}

void ResultListMenu::OpenDOSboxClick() {
    QListWidgetItem* current = m_list.currentItem();
    // Needed although the popup sets the item's state: no selected row also counts as single
    // there, and the list may then have no current entry.
    if (!current) {
        m_boxes.show(MessageBoxes::Kind::Error, MessageBoxes::Buttons::Ok,
                     QStringLiteral("Please select a folder first !!!"));
        return;
    }
    emit shellRequested(current->text(), FolderListItem::nativePath(*current));
    rethrowRelayed();
}

void ResultListMenu::CopytoclipboardClick() {
    if (QListWidgetItem* current = m_list.currentItem())
        QGuiApplication::clipboard()->setText(current->text());
}

void ResultListMenu::PopupMenu3Popup() {
    // The shell, the clipboard and the P slots take one folder: the current entry.
    const bool single = m_list.selectedItems().size() < 2;
    // None or one selected row leaves these items on; two or more turn them off.
    OpenDOSbox->setEnabled(single);
    Copytoclipboard->setEnabled(single);
    for (int n = 1; n <= kPermanentSlots; ++n) AssignasP[n]->setEnabled(single);
    // Not tied to the count, since adding to a group takes several folders at once.
    AddtoM6->setEnabled(true);
    AddtoM7->setEnabled(true);
}

}  // namespace kavro
