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
#include "window/FolderOpener.h"
#include "window/MGroups.h"
#include "window/MenuCommands.h"
#include "window/PButtons.h"
#include "window/SearchPanel.h"
#include "window/TformKavro.h"

namespace kavro {

namespace {
constexpr int kPermanentSlots = 5;
}  // namespace

ResultListMenu::ResultListMenu(TformKavro& form) : m_form(form) {
    QMenu* menu = PopupMenu3 = newMenu(&form, QStringLiteral("PopupMenu3"));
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

    MenuCommands& commands = form.menuCommands();
    commands.bind(OpenDOSbox, [this] { OpenDOSboxClick(); });
    commands.bind(Copytoclipboard, [this] { CopytoclipboardClick(); });
    for (int n = 1; n <= kPermanentSlots; ++n)
        commands.bind(AssignasP[n], [this, n] { m_form.pButtons().AssignasPClick(n); });
    commands.bind(AddtoM6, [this] { m_form.mGroups().AddToMbutton(1); });
    commands.bind(AddtoM7, [this] { m_form.mGroups().AddToMbutton(2); });
    commands.bind(AssignallinlistboxtoM6, [this] { m_form.mGroups().AssignAllToM(1); });
    commands.bind(AssignallinlistboxtoM7, [this] { m_form.mGroups().AssignAllToM(2); });
    commands.bind(Deletemarkedfoldersinlist1, [this] { m_form.searchPanel().DeleteMarked(); });

    commands.bindContextMenu(&form.searchPanel().list(), menu, [this] { PopupMenu3Popup(); });
}

void ResultListMenu::showPermanent(const QStringList& permanent) {
    for (int n = 1; n <= kPermanentSlots; ++n) {
        const QString folder = slotText(permanent, n);
        AssignasP[n]->setText(folder.isEmpty() ? QStringLiteral("Assign as P") + QString::number(n)
                                               : QStringLiteral("Replace P") + QString::number(n) +
                                                     QStringLiteral("=") + displayPath(folder));
    }
}

void ResultListMenu::OpenDOSboxClick() {
    QListWidgetItem* current = m_form.searchPanel().list().currentItem();
    if (!current) {
        m_form.boxes().show(MessageBoxes::Kind::Error, MessageBoxes::Buttons::Ok,
                            QStringLiteral("Please select a folder first !!!"));
        return;
    }
    m_form.opener().openShell(current->text(), FolderListItem::nativePath(*current));
}

void ResultListMenu::CopytoclipboardClick() {
    if (QListWidgetItem* current = m_form.searchPanel().list().currentItem())
        QGuiApplication::clipboard()->setText(current->text());
}

void ResultListMenu::PopupMenu3Popup() {
    // The shell, the clipboard and the P slots take one folder: the current entry.
    const bool single = m_form.searchPanel().list().selectedItems().size() < 2;
    OpenDOSbox->setEnabled(single);
    Copytoclipboard->setEnabled(single);
    for (int n = 1; n <= kPermanentSlots; ++n) AssignasP[n]->setEnabled(single);
    AddtoM6->setEnabled(true);
    AddtoM7->setEnabled(true);
}

}  // namespace kavro
