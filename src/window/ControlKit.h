#pragma once

#include <QRect>
#include <QString>
#include <QStringList>
#include <functional>

class QAction;
class QFont;
class QMenu;
class QPushButton;
class QWidget;

namespace kavro {

class MessageBoxes;
class SettingsStore;

// Building blocks the parts of the main window make their controls and menus from. Every
// control and menu item carries its given name as its object name.

// A push button at a fixed place (a designed place, scaled for the window's font); Enter in it
// presses it (the window presses the default button elsewhere).
QPushButton* makeButton(QWidget* parent, const char* name, const QString& caption,
                        const QRect& place, const QString& hint = {});
QMenu* newMenu(QWidget* owner, const QString& name);
QAction* addItem(QMenu* menu, const QString& name, const QString& caption);
void addSeparator(QMenu* menu, const QString& name);

// What a menu item shows for FOLDER: the folder itself, in folder order whatever the scripts of
// its names (displayPath), shortened in the middle when it is wider than kMenuCaptionChars
// average characters of FONT, so that a very long path cannot make a menu as wide as the
// screen. Only the caption is shortened; the item opens the folder.
inline constexpr int kMenuCaptionChars = 60;
QString shortMenuCaption(const QString& folder, const QFont& font);

// Slot n (from 1) of a list of stored folders or texts; empty outside the list.
QString slotText(const QStringList& list, int n);
// Reads a text value; a missing value (or one holding the marker) is written back as the empty
// text, so it exists from now on.
QString readAndRepair(SettingsStore& store, const QString& section, const QString& name);

// Runs an operation the way an event handler of the window runs: a store or I/O error (or any
// other) ends it and is shown by the general error report of boxes.
void runGuarded(MessageBoxes& boxes, const std::function<void()>& operation);

// No exception may leave a slot that a signal has called. The window's parts are connected
// through relaySlot(), which keeps the error a slot throws and then runs no further relayed
// slot; the handler that emitted the signal calls rethrowRelayed() right after the emit and so
// ends as if it had called the slot itself. runGuarded rethrows what is still kept at its end.
void relaySlot(const std::function<void()>& slot);
void rethrowRelayed();

}  // namespace kavro
