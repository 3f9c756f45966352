#pragma once

#include <QRect>
#include <QString>
#include <QStringList>

class QAction;
class QMenu;
class QPushButton;
class QWidget;

namespace kavro {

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

// Slot n (from 1) of a list of stored folders or texts; empty outside the list.
QString slotText(const QStringList& list, int n);
// Reads a text value; a missing value (or one holding the marker) is written back as the empty
// text, so it exists from now on.
QString readAndRepair(SettingsStore& store, const QString& section, const QString& name);

}  // namespace kavro
