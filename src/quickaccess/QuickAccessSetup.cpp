/*
 * Assembles the quick-access menus. setupQuickAccess creates the command dispatcher and then calls
 * the build functions, which use the helpers here for named menus, items and separators. A widget
 * hooked up with bindContextMenu first runs the optional method that sets the items' state and
 * then pops its menu up, both inside the window's guarded.
 */
#include <QAbstractScrollArea>
#include <QAction>
#include <QMenu>
#include <QWidget>

#include "quickaccess/MenuCommands.h"
#include "quickaccess/QuickAccessParts.h"
#include "window/TformKavro.h"

namespace kavro {

QAction* addItem(QMenu* menu, const QString& name, const QString& caption) {
    QAction* action = menu->addAction(caption);
    action->setObjectName(name);
    return action;
}

void addSeparator(QMenu* menu, const QString& name) { menu->addSeparator()->setObjectName(name); }

QMenu* newMenu(TformKavro& w, const QString& name) {
    auto* menu = new QMenu(&w);
    menu->setObjectName(name);
    return menu;
}

void bindContextMenu(TformKavro& w, QWidget* widget, QMenu* menu, void (TformKavro::*before)()) {
    widget->setContextMenuPolicy(Qt::CustomContextMenu);
    // A scroll area reports the point in its viewport's coordinates.
    auto* area = qobject_cast<QAbstractScrollArea*>(widget);
    QWidget* origin = area ? area->viewport() : widget;
    QObject::connect(widget, &QWidget::customContextMenuRequested, &w,
                     [&w, origin, menu, before](const QPoint& pos) {
                         w.guarded([&w, origin, menu, before, pos] {
                             if (before) (w.*before)();
                             MenuCommands::of(w).popup(menu, origin->mapToGlobal(pos));
                         });
                     });
}

void TformKavro::setupQuickAccess() {
    // This must come first, because the build functions look the object up with MenuCommands::of.
    // The window is its parent and deletes it.
    new MenuCommands(*this);
    buildHistoryMenus(*this);
    buildResultListMenu(*this);
    buildTrayMenu(*this);
    buildSButtons(*this);
    buildMGroups(*this);
    buildPButtons(*this);
}

}  // namespace kavro
