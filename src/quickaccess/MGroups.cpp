// The folder groups M6 and M7. A group lives only in its store section, one folder per
// "Entry" value in the order of adding; every operation reads and writes the store directly.
#include <QAction>
#include <QLabel>
#include <QLineEdit>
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
// OpenFoldersM and ShowFoldersM look at this many entries and AddToMbutton adds none past it.
// AssignAllToM may still write more, and those serve only to mark the group as full.
constexpr int kGroupCapacity = 20;

// Every number other than 1 selects the M7 section, so the methods below check validGroup before
// they ask for a section.
const QString& groupSection(int g) { return g == 1 ? kSectionMbutton1 : kSectionMbutton2; }

bool endsSequence(const QString& value) { return value.isEmpty() || value == kMissingMarker; }

// True when the folder is not among the group's entries up to the first empty or missing one.
bool NotYetInM(SettingsStore& store, const QString& section, const QString& folder) {
    // The loop has no upper bound. It ends because a key that is not stored reads as the default
    // passed in, kMissingMarker, which endsSequence accepts.
    for (int k = 1;; ++k) {
        const QString value = store.ReadString(section, entryName(k), kMissingMarker);
        // The comparison is exact, so two spellings of one folder that differ only in case count
        // as two folders.
        if (value == folder) return false;
        if (endsSequence(value)) return true;
    }
}

// The number of the first entry that is empty or missing (1 for an empty group). Not bounded
// by the capacity: entries beyond it written by "assign all" make the group count as full.
int FirstFreeEntry(SettingsStore& store, const QString& section) {
    // A gap ends the count: with Entry1 to Entry3 filled, Entry4 empty and Entry5 filled the
    // result is 4, so the next folder added fills the gap.
    for (int k = 1;; ++k)
        if (endsSequence(store.ReadString(section, entryName(k), kMissingMarker))) return k;
}

// Entry1 to Entry20, empty ones skipped.
QStringList groupWindow(SettingsStore& store, const QString& section) {
    QStringList folders;
    // A gap does not end this loop, unlike the two above: Entry1 and Entry3 filled with Entry2
    // empty gives two folders.
    for (int k = 1; k <= kGroupCapacity; ++k) {
        const QString value = store.ReadString(section, entryName(k), QString());
        if (!value.isEmpty()) folders.append(value);
    }
    return folders;
}

bool validGroup(int g) { return g == 1 || g == 2; }
}  // namespace

void buildMGroups(TformKavro& w) {
    MenuCommands& commands = MenuCommands::of(w);
    w.PopupMenu6 = newMenu(w, QStringLiteral("PopupMenu6"));
    w.ShowM61 = addItem(w.PopupMenu6, QStringLiteral("ShowM61"), QStringLiteral("Show M6"));
    w.ShowM71 = addItem(w.PopupMenu6, QStringLiteral("ShowM71"), QStringLiteral("Show M7"));
    addSeparator(w.PopupMenu6, QStringLiteral("N4"));
    w.ClearM61 = addItem(w.PopupMenu6, QStringLiteral("ClearM61"), QStringLiteral("Clear M6"));
    w.ClearM71 = addItem(w.PopupMenu6, QStringLiteral("ClearM71"), QStringLiteral("Clear M7"));
    commands.bind(w.ShowM61, [&w] { w.ShowFoldersM(1); });
    commands.bind(w.ShowM71, [&w] { w.ShowFoldersM(2); });
    commands.bind(w.ClearM61, [&w] { w.ClearM(1); });
    commands.bind(w.ClearM71, [&w] { w.ClearM(2); });

    // Both buttons share PopupMenu6, whose items name their group themselves. The click handler
    // copies g, because the loop variable is gone by the time a click arrives.
    for (int g = 1; g <= 2; ++g) {
        QPushButton* button = w.mButton(g);
        bindContextMenu(w, button, w.PopupMenu6, &TformKavro::PopupMenu6Popup);
        QObject::connect(button, &QPushButton::clicked, &w,
                         [&w, g] { w.guarded([&w, g] { w.OpenFoldersM(g); }); });
    }
}

// Adds the selected folders in list order. The group is read again for each of them, so a folder
// written for one row already counts as present, and its entry as taken, for the next row.
void TformKavro::AddToMbutton(int g) {
    if (!validGroup(g)) return;
    const QString& section = groupSection(g);
    SettingsStore store(iniPath());
    for (int row = 0; row < lbFolders->count(); ++row) {
        QListWidgetItem* item = lbFolders->item(row);
        if (!item->isSelected()) continue;
        const QString folder = item->text();
        if (!NotYetInM(store, section, folder)) continue;
        const int free = FirstFreeEntry(store, section);
        // The loop goes on after the message, so each further new folder brings its own. With 19
        // entries filled and three new folders selected, the first becomes Entry20 and the other
        // two each show the box.
        if (free > kGroupCapacity) {
            boxes().show(MessageBoxes::Kind::Information, MessageBoxes::Buttons::Ok,
                         QStringLiteral("Max ") + QString::number(kGroupCapacity) +
                             QStringLiteral(" can be assigned"));
            continue;
        }
        store.WriteString(section, entryName(free), folder);
    }
    // Entry1 alone decides whether a button is enabled, and both buttons are refreshed whichever
    // group was changed.
    butM6->setEnabled(!store.ReadString(kSectionMbutton1, entryName(1), QString()).isEmpty());
    butM7->setEnabled(!store.ReadString(kSectionMbutton2, entryName(1), QString()).isEmpty());
}

void TformKavro::OpenFoldersM(int g) {
    if (!validGroup(g)) return;
    // The folders are copied out and the store object is destroyed before the first OpenFolder
    // call, so no store is held while folders open.
    QStringList folders;
    {
        SettingsStore store(iniPath());
        folders = groupWindow(store, groupSection(g));
    }
    // The last argument tells whether another folder follows: for three folders it is true, true,
    // false.
    for (int i = 0; i < folders.size(); ++i)
        OpenFolder(folders.at(i), false, i + 1 < folders.size());
}

// Replaces the group with every row of the list, selected or not. The first 20 entries are blanked
// beforehand, so a list of 3 leaves Entry4 to Entry20 empty instead of keeping old folders; an
// empty list empties the group and disables its button.
void TformKavro::AssignAllToM(int g) {
    if (!validGroup(g)) return;
    const QString& section = groupSection(g);
    const int listed = lbFolders->count();
    {
        SettingsStore store(iniPath());
        for (int k = 1; k <= kGroupCapacity; ++k)
            store.WriteString(section, entryName(k), QString());
        // One value per listed folder, beyond the capacity too: adding then finds the group full.
        for (int row = 0; row < listed; ++row)
            store.WriteString(section, entryName(row + 1), lbFolders->item(row)->text());
    }
    mButton(g)->setEnabled(listed > 0);
}

void TformKavro::ShowFoldersM(int g) {
    if (!validGroup(g)) return;
    setOuterSize(outerWidth(), ExpandedHeight);
    lbFolders->setVisible(true);
    Label2->setVisible(true);
    {
        SettingsStore store(iniPath());
        lbFolders->clear();
        for (const QString& folder : groupWindow(store, groupSection(g))) addFolderItem(folder);
    }
    Label2->setText(QString::number(lbFolders->count()) + QStringLiteral(" folders listed"));
    txtSearchString->clear();
    // The first row becomes the current item, which is where AssignasPClick takes its folder from.
    if (lbFolders->count() > 0) lbFolders->setCurrentRow(0);
    lbFolders->setFocus();
}

void TformKavro::ClearM(int g) {
    if (!validGroup(g)) return;
    // The group number plus 5 gives the button's digit: 1 asks about M6, 2 about M7. Any answer
    // but Yes leaves the store and the button as they were.
    if (boxes().show(MessageBoxes::Kind::Confirm, MessageBoxes::Buttons::YesNo,
                     QStringLiteral("Sure to clear M") + QString::number(g + 5) +
                         QStringLiteral(" reference")) != MessageBoxes::Answer::Yes)
        return;
    {
        SettingsStore store(iniPath());
        // Erasing the whole section also removes entries beyond the capacity, which blanking
        // Entry1 to Entry20 would leave behind.
        store.EraseSection(groupSection(g));
    }
    mButton(g)->setEnabled(false);
}

void TformKavro::PopupMenu6Popup() {
    // isEnabledTo looks at the button's own state below the window, so the items stay right even
    // while the window itself is disabled.
    ShowM61->setEnabled(butM6->isEnabledTo(this));
    ShowM71->setEnabled(butM7->isEnabledTo(this));
}

}  // namespace kavro
