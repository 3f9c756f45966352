// The result list's context menu: its items belong to the opening commands, the P slots, the
// folder groups and the list itself; this file builds it and sets its enabled state.
#include <QAction>
#include <QListWidget>
#include <QMenu>

#include "quickaccess/MenuCommands.h"
#include "quickaccess/QuickAccessParts.h"
#include "window/TformKavro.h"

namespace kavro {

// The addItem and addSeparator calls fix the order in which the menu shows its items; the order of
// the bind calls has no effect. The commands go through bind, so one chosen from the open menu
// runs only after the menu has closed.
void buildResultListMenu(TformKavro& w) {
    MenuCommands& commands = MenuCommands::of(w);
    QMenu* menu = w.PopupMenu3 = newMenu(w, QStringLiteral("PopupMenu3"));

    w.OpenDOSbox =
        addItem(menu, QStringLiteral("OpenDOSbox"), QStringLiteral("&Open DOSbox at location"));
    w.Copytoclipboard = addItem(menu, QStringLiteral("Copytoclipboard"),
                                QStringLiteral("&Copy location to clipboard"));
    addSeparator(menu, QStringLiteral("N2"));
    // The index runs from 1 to match the slot number. These captions hold for empty slots;
    // UpdatePkeys changes one to the form "Replace P2=folder" once its slot is filled.
    for (int n = 1; n <= 5; ++n)
        w.AssignasP[n] = addItem(menu, QStringLiteral("AssignasP") + QString::number(n),
                                 QStringLiteral("Assign as P") + QString::number(n));
    addSeparator(menu, QStringLiteral("N3"));
    w.AddtoM6 = addItem(menu, QStringLiteral("AddtoM6"), QStringLiteral("Add to M6"));
    w.AddtoM7 = addItem(menu, QStringLiteral("AddtoM7"), QStringLiteral("Add to M7"));
    addSeparator(menu, QStringLiteral("N5"));
    w.AssignallinlistboxtoM6 = addItem(menu, QStringLiteral("AssignallinlistboxtoM6"),
                                       QStringLiteral("Assign all in listbox to M6"));
    w.AssignallinlistboxtoM7 = addItem(menu, QStringLiteral("AssignallinlistboxtoM7"),
                                       QStringLiteral("Assign all in listbox to M7"));
    addSeparator(menu, QStringLiteral("N6"));
    w.Deletemarkedfoldersinlist1 = addItem(menu, QStringLiteral("Deletemarkedfoldersinlist1"),
                                           QStringLiteral("Clear marked folders in list"));

    commands.bind(w.OpenDOSbox, [&w] { w.OpenDOSboxClick(); });
    commands.bind(w.Copytoclipboard, [&w] { w.CopytoclipboardClick(); });
    for (int n = 1; n <= 5; ++n) commands.bind(w.AssignasP[n], [&w, n] { w.AssignasPClick(n); });
    // The argument is the group number that groupSection expects: 1 for M6, 2 for M7.
    commands.bind(w.AddtoM6, [&w] { w.AddToMbutton(1); });
    commands.bind(w.AddtoM7, [&w] { w.AddToMbutton(2); });
    commands.bind(w.AssignallinlistboxtoM6, [&w] { w.AssignAllToM(1); });
    commands.bind(w.AssignallinlistboxtoM7, [&w] { w.AssignAllToM(2); });
    commands.bind(w.Deletemarkedfoldersinlist1, [&w] { w.DeleteMarked(); });

    bindContextMenu(w, w.lbFolders, menu, &TformKavro::PopupMenu3Popup);
}

// Sets the items' state each time the menu is about to open. No selection counts as single too: 0
// or 1 selected rows enable the one-folder items, 2 disable them. With no current row,
// AssignasPClick returns without doing anything.
void TformKavro::PopupMenu3Popup() {
    // The shell, the clipboard and the P slots take one folder: the current entry.
    const bool single = lbFolders->selectedItems().size() < 2;
    OpenDOSbox->setEnabled(single);
    Copytoclipboard->setEnabled(single);
    for (int n = 1; n <= 5; ++n) AssignasP[n]->setEnabled(single);
    // Adding works on the whole selection, so its size does not matter here. AddToMbutton itself
    // skips folders already in the group and reports a full one.
    AddtoM6->setEnabled(true);
    AddtoM7->setEnabled(true);
}

}  // namespace kavro
