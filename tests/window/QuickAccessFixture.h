#pragma once

#include <gtest/gtest.h>

#include <QPoint>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <ostream>
#include <vector>

#include "QtPrinters.h"  // readable QString values in assertion messages
#include "WindowHarness.h"
#include "window/TformKavro.h"

class QAction;
class QMenu;

namespace kavro::test {

// A main window on the test doubles whose menus do not open: each popup is recorded (menu, point,
// the items then visible and enabled, ActivateAllowed at that moment) and the test may choose an
// item in it, as the user would.
class QuickAccessTest : public ::testing::Test, public WindowHarness {
  protected:
    struct Popup {
        QString menu;  // object name
        QPoint pos;    // screen point
        bool activateAllowed;
        QStringList visible;  // captions of the visible items, separators as "-"
        QStringList enabled;  // object names of the visible, enabled items
    };

    void TearDown() override;

    // Creates the window from the settings file as it stands.
    TformKavro& create();
    TformKavro& w() { return *m_window; }

    // The next popup chooses the item of this object name (in a submenu too).
    void chooseInNextPopup(const QString& itemName);
    // Lets the commands chosen in a menu run (they are posted to the event loop).
    static void settle();
    // Triggers an item the way a click on it does, outside any popup.
    static void trigger(QAction* item);

    // Shows the window, then closes it, which hides it in the tray with StayInTray set.
    void toTray();
    // Lists these folders in the result list and selects the given rows (sorted order).
    void list(const QStringList& folders, const std::vector<int>& selectedRows = {});

    void setEntries(const QString& section, const QStringList& values);
    // From now on the settings file cannot be read or written: a folder stands in its place.
    void breakSettingsFile();
    QStringList entries(const QString& section, int count);

    std::vector<Popup> popups;
    std::function<void(QMenu*)> onPopup;

  private:
    std::unique_ptr<TformKavro> m_window;
};

// Captions of a menu's visible items, separators as "-".
// A caption as the user reads it: without the invisible marks that keep a path's folders in order.
QString readText(const QString& caption);
QStringList visibleCaptions(const QMenu* menu);
// The item of this object name in the menu or its submenus.
QAction* findItem(const QMenu* menu, const QString& name);

}  // namespace kavro::test
