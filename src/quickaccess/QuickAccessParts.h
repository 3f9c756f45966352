#pragma once

#include <QString>

class QAction;
class QMenu;
class QWidget;

namespace kavro {

class TformKavro;

// The pieces setupQuickAccess puts together, one per file of quickaccess/. Each builds its menus
// with every item in order and binds what belongs to it.
void buildHistoryMenus(TformKavro& w);    // PopupMenu1, PopupMenu2; Button6, Button7, Clear History
void buildResultListMenu(TformKavro& w);  // PopupMenu3 on lbFolders
void buildTrayMenu(TformKavro& w);        // PopUpMenu4 with the History1 / PHistory1 submenus
void buildSButtons(TformKavro& w);        // PopupMenu5 on txtSearchString; S8, S9, S0
void buildMGroups(TformKavro& w);         // PopupMenu6 on M6, M7; their clicks
void buildPButtons(TformKavro& w);        // PopupMenu7 on P1..P5; their clicks

// A menu item with its object name (the item's given name) and caption.
QAction* addItem(QMenu* menu, const QString& name, const QString& caption);
void addSeparator(QMenu* menu, const QString& name);
QMenu* newMenu(TformKavro& w, const QString& name);

// Runs `before` (may be empty) and pops `menu` up where the widget asked for its context menu.
void bindContextMenu(TformKavro& w, QWidget* widget, QMenu* menu, void (TformKavro::*before)());

}  // namespace kavro
