/*
 * Drives a main window whose popup menus do not open: create() installs a callback that records
 * what a popup would have offered and then runs onPopup once. chooseInNextPopup() fills that hook,
 * so it must be called before the action that brings up the menu. Commands posted by a choice run
 * when settle() lets the event loop deliver them. Helpers that go through w() need create() first,
 * while the settings helpers work on the file and need no window.
 */
#include "QuickAccessFixture.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QMenu>

#include "settings/SettingsStore.h"

namespace kavro::test {

// U+2066 to U+2069 are Unicode's directional isolate characters. The mnemonic ampersand stays in
// the result.
QString readText(const QString& caption) {
    QString out = caption;
    out.removeIf([](QChar c) { return c.unicode() >= 0x2066 && c.unicode() <= 0x2069; });
    return out;
}

QStringList visibleCaptions(const QMenu* menu) {
    QStringList out;
    for (const QAction* item : menu->actions()) {
        if (!item->isVisible()) continue;
        out << (item->isSeparator() ? QStringLiteral("-") : readText(item->text()));
    }
    return out;
}

// Searches depth first: a submenu is searched before the next sibling, and the first match wins.
// Null means no match.
QAction* findItem(const QMenu* menu, const QString& name) {
    for (QAction* item : menu->actions()) {
        if (item->objectName() == name) return item;
        if (item->menu())
            if (QAction* inner = findItem(item->menu(), name)) return inner;
    }
    return nullptr;
}

void QuickAccessTest::TearDown() { m_window.reset(); }

TformKavro& QuickAccessTest::create() {
    m_window.reset();
    KavroServices s = services();
    // m_window is still empty while the constructor runs, so the callback can serve popups only
    // after the assignment below.
    s.popupMenu = [this](QMenu* menu, QPoint pos) {
        Popup p{menu->objectName(),
                pos,
                parts(*m_window).tray().activateAllowed(),
                visibleCaptions(menu),
                {}};
        for (const QAction* item : menu->actions())
            if (item->isVisible() && item->isEnabled() && !item->isSeparator())
                p.enabled << item->objectName();
        popups.push_back(p);
        if (onPopup) {
            // The hook is emptied before it runs, so it serves one popup and may itself set a hook
            // for the next.
            auto act = std::move(onPopup);
            onPopup = nullptr;
            act(menu);
        }
    };
    m_window = std::make_unique<TformKavro>(s);
    return *m_window;
}

void QuickAccessTest::chooseInNextPopup(const QString& itemName) {
    onPopup = [itemName](QMenu* menu) {
        QAction* item = findItem(menu, itemName);
        // A failed ASSERT leaves only this lambda; the test itself goes on.
        ASSERT_NE(item, nullptr) << itemName.toStdString();
        item->trigger();
    };
}

void QuickAccessTest::settle() {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

void QuickAccessTest::trigger(QAction* item) {
    item->trigger();
    settle();
}

void QuickAccessTest::toTray() {
    w().show();
    settle();  // the activation that showing brings must not arrive after the close
    w().close();
    settle();
}

void QuickAccessTest::list(const QStringList& folders, const std::vector<int>& selectedRows) {
    parts(w()).searchPanel().showEmptyList();
    for (const QString& f : folders) parts(w()).searchPanel().addFolderItem(f);
    ui(w()).lbFolders->clearSelection();
    for (int row : selectedRows) ui(w()).lbFolders->item(row)->setSelected(true);
    // NoUpdate moves the current row without changing the selection just made.
    if (!selectedRows.empty())
        ui(w()).lbFolders->setCurrentRow(selectedRows.front(), QItemSelectionModel::NoUpdate);
}

void QuickAccessTest::setEntries(const QString& section, const QStringList& values) {
    SettingsStore store(iniPath());
    // Entries count from 1 and the list from 0: values[0] goes to entryName(1). Entries past the
    // end of the list keep their old values.
    for (int n = 1; n <= values.size(); ++n)
        store.WriteString(section, entryName(n), values[n - 1]);
}

QStringList QuickAccessTest::entries(const QString& section, int count) {
    QStringList out;
    for (int n = 1; n <= count; ++n) out << value(section, entryName(n));
    return out;
}

void QuickAccessTest::breakSettingsFile() {
    // The file must exist by now, and it has to go first because mkdir fails on a name already in
    // use.
    ASSERT_TRUE(QFile::remove(iniPath()));
    ASSERT_TRUE(QDir().mkdir(iniPath()));
}

}  // namespace kavro::test
