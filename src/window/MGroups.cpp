/*
 * Adds to, replaces, lists, opens and clears two numbered folder groups stored as Entry values in
 * the settings file. No group is cached: apart from load(), which is handed a store, the
 * operations open their own on m_iniPath, and the buttons are switched after a change. The public
 * methods that take a group number check it first, because groupSection() takes any number but 1
 * for group 2. Folders leave through signals once the store they were read from has gone out of
 * scope.
 */
#include "window/MGroups.h"

#include <QAction>
#include <QMenu>
#include <QPushButton>
#include <algorithm>

#include "components/MessageBoxes.h"
#include "settings/SettingsStore.h"
#include "window/ControlKit.h"
#include "window/MenuCommands.h"

namespace kavro {

namespace {
constexpr int kGroupCapacity = 20;

const QString& groupSection(int g) { return g == 1 ? kSectionMbutton1 : kSectionMbutton2; }

bool endsSequence(const QString& value) { return value.isEmpty() || value == kMissingMarker; }

// True when the folder is not among the group's entries up to the first empty or missing one.
bool NotYetInM(SettingsStore& store, const QString& section, const QString& folder) {
    // The search ends at the first gap. With Entry1=/a, Entry2 empty and Entry3=/b, looking for /b
    // stops at Entry2 and answers true.
    for (int k = 1;; ++k) {
        const QString value = store.ReadString(section, entryName(k), kMissingMarker);
        if (value == folder) return false;
        if (endsSequence(value)) return true;
    }
}

// The number of the first entry that is empty or missing (1 for an empty group). Not bounded
// by the capacity: entries beyond it written by "assign all" make the group count as full.
int FirstFreeEntry(SettingsStore& store, const QString& section) {
    // A group with Entry1 to Entry20 filled gives 21; after 25 folders were assigned it gives 26.
    // AddToMbutton() takes both as full.
    for (int k = 1;; ++k)
        if (endsSequence(store.ReadString(section, entryName(k), kMissingMarker))) return k;
}

// Entry1 to Entry20, empty ones skipped.
QStringList groupWindow(SettingsStore& store, const QString& section) {
    QStringList folders;
    // Unlike the two scans above, a gap does not end this one: Entry1=/a, Entry2 empty and
    // Entry3=/b give /a and /b.
    for (int k = 1; k <= kGroupCapacity; ++k) {
        const QString value = store.ReadString(section, entryName(k), QString());
        if (!value.isEmpty()) folders.append(value);
    }
    return folders;
}

bool validGroup(int g) { return g == 1 || g == 2; }
}  // namespace

MGroups::MGroups(QWidget& window, MessageBoxes& boxes, MenuCommands& commands, QString iniPath)
    : m_window(window), m_boxes(boxes), m_iniPath(std::move(iniPath)) {
    butM6 = makeButton(&window, "butM6", QStringLiteral("M&6"), QRect(96, 32, 25, 17));
    butM7 = makeButton(&window, "butM7", QStringLiteral("M&7"), QRect(128, 32, 25, 17));

    PopupMenu6 = newMenu(&window, QStringLiteral("PopupMenu6"));
    ShowM61 = addItem(PopupMenu6, QStringLiteral("ShowM61"), QStringLiteral("Show M6"));
    ShowM71 = addItem(PopupMenu6, QStringLiteral("ShowM71"), QStringLiteral("Show M7"));
    addSeparator(PopupMenu6, QStringLiteral("N4"));
    ClearM61 = addItem(PopupMenu6, QStringLiteral("ClearM61"), QStringLiteral("Clear M6"));
    ClearM71 = addItem(PopupMenu6, QStringLiteral("ClearM71"), QStringLiteral("Clear M7"));
    commands.bind(ShowM61, [this] { ShowFoldersM(1); });
    commands.bind(ShowM71, [this] { ShowFoldersM(2); });
    commands.bind(ClearM61, [this] { ClearM(1); });
    commands.bind(ClearM71, [this] { ClearM(2); });

    for (int g = 1; g <= 2; ++g) {
        QPushButton* button = mButton(g);
        button->setEnabled(false);
        commands.bindContextMenu(button, PopupMenu6, [this] { PopupMenu6Popup(); });
        connect(button, &QPushButton::clicked, this,
                [this, g] { runGuarded(m_boxes, [this, g] { OpenFoldersM(g); }); });
    }
}

QPushButton* MGroups::mButton(int g) const { return g == 1 ? butM6 : g == 2 ? butM7 : nullptr; }

void MGroups::load(SettingsStore& store) {
    for (int g = 1; g <= 2; ++g) {
        // Enabled before the read, so an exception from the store leaves the button enabled.
        mButton(g)->setEnabled(true);
        if (readAndRepair(store, groupSection(g), entryName(1)).isEmpty())
            mButton(g)->setEnabled(false);
    }
}

void MGroups::AddToMbutton(int g, const QStringList& folders) {
    if (!validGroup(g)) return;
    const QString& section = groupSection(g);
    SettingsStore store(m_iniPath);
    for (const QString& folder : folders) {
        // Each round reads the store anew and counts on seeing what the round before has written;
        // a folder given twice is then added once.
        if (!NotYetInM(store, section, folder)) continue;
        const int free = FirstFreeEntry(store, section);
        if (free > kGroupCapacity) {
            m_boxes.show(MessageBoxes::Kind::Information, MessageBoxes::Buttons::Ok,
                         QStringLiteral("Max ") + QString::number(kGroupCapacity) +
                             QStringLiteral(" can be assigned"));
            // Going on instead of stopping gives one message for each new folder that does not
            // fit, while folders found in the group are passed over silently.
            continue;
        }
        store.WriteString(section, entryName(free), folder);
    }
    butM6->setEnabled(!store.ReadString(kSectionMbutton1, entryName(1), QString()).isEmpty());
    butM7->setEnabled(!store.ReadString(kSectionMbutton2, entryName(1), QString()).isEmpty());
}

void MGroups::OpenFoldersM(int g) {
    if (!validGroup(g)) return;
    QStringList folders;
    {
        SettingsStore store(m_iniPath);
        folders = groupWindow(store, groupSection(g));
    }
    for (int i = 0; i < folders.size(); ++i) {
        // For three folders the flag is true, true, false. An exception from rethrowRelayed() ends
        // the loop, and the remaining folders are not sent.
        emit folderChosen(folders.at(i), i + 1 < folders.size());
        rethrowRelayed();
    }
}

void MGroups::AssignAllToM(int g, const QStringList& folders) {
    if (!validGroup(g)) return;
    const QString& section = groupSection(g);
    const int listed = int(folders.size());
    {
        // One value per listed folder, beyond the capacity too: adding then finds the group full.
        // The places up to the capacity that no folder takes are emptied.
        QStringList entries(std::max(listed, kGroupCapacity), QString());
        // With 3 folders listed, the list has 20 values and those from the 4th on stay empty; with
        // 25 listed it has 25.
        for (int row = 0; row < listed; ++row) entries[row] = folders.at(row);
        SettingsStore store(m_iniPath);
        store.WriteStrings(section, entryList(entries));
    }
    mButton(g)->setEnabled(listed > 0);
}

void MGroups::ShowFoldersM(int g) {
    if (!validGroup(g)) return;
    emit groupListingStarted();
    rethrowRelayed();
    QStringList folders;
    {
        SettingsStore store(m_iniPath);
        folders = groupWindow(store, groupSection(g));
    }
    emit groupListed(folders);
    rethrowRelayed();
}

void MGroups::ClearM(int g) {
    if (!validGroup(g)) return;
    // Group 1 is shown as M6 and group 2 as M7, hence g + 5. Any answer but Yes leaves the group
    // and its button as they are.
    if (m_boxes.show(MessageBoxes::Kind::Confirm, MessageBoxes::Buttons::YesNo,
                     QStringLiteral("Sure to clear M") + QString::number(g + 5) +
                         QStringLiteral(" reference")) != MessageBoxes::Answer::Yes)
        return;
    {
        SettingsStore store(m_iniPath);
        store.EraseSection(groupSection(g));
    }
    mButton(g)->setEnabled(false);
}

void MGroups::PopupMenu6Popup() {
    // isEnabledTo() leaves out whether the window itself is disabled, so the item follows the
    // button's own state.
    ShowM61->setEnabled(butM6->isEnabledTo(&m_window));
    ShowM71->setEnabled(butM7->isEnabledTo(&m_window));
}

}  // namespace kavro
