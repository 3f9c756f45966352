/*
 * Connects menu actions to commands that run through runGuarded(), and decides when they run. A
 * command bound with bind() and triggered while popup() is showing a menu goes into m_chosen; when
 * the outermost popup has closed, the held commands are posted to the event loop in the order they
 * were chosen. m_depth counts the popups now open, and zero means that a command may run at once.
 */
#include "window/MenuCommands.h"

#include <QAbstractScrollArea>
#include <QAction>
#include <QMenu>
#include <QMetaObject>
#include <algorithm>

#include "window/ControlKit.h"

namespace kavro {

MenuCommands::MenuCommands(MessageBoxes& boxes, PopupService popupMenu)
    : m_boxes(boxes), m_popupMenu(std::move(popupMenu)) {}

void MenuCommands::bind(QAction* action, std::function<void()> command) {
    connect(action, &QAction::triggered, this, [this, command = std::move(command)] {
        if (m_depth > 0)
            m_chosen.push_back(command);
        else
            runGuarded(m_boxes, command);
    });
}

void MenuCommands::bindPosted(QAction* action, std::function<void()> command) {
    connect(action, &QAction::triggered, this,
            [this, command = std::move(command)] { post(command); });
}

void MenuCommands::post(std::function<void()> command) {
    // With this object as the context, Qt drops a queued command if the object is destroyed first.
    QMetaObject::invokeMethod(
        this, [this, command = std::move(command)] { runGuarded(m_boxes, command); },
        Qt::QueuedConnection);
}

void MenuCommands::popup(QMenu* menu, QPoint screenPos) {
    // A menu with nothing to show is not opened: Qt would pop up an empty menu, invisible on
    // most styles, that takes every key until it is dismissed.
    const QList<QAction*> items = menu->actions();
    if (std::none_of(items.begin(), items.end(),
                     [](const QAction* item) { return item->isVisible() && !item->isSeparator(); }))
        return;
    ++m_depth;
    try {
        if (m_popupMenu)
            m_popupMenu(menu, screenPos);
        else
            menu->exec(screenPos);
    } catch (...) {
        // Without this the count would stay above zero, and later commands would be held back as
        // if a menu were still open.
        --m_depth;
        throw;
    }
    // A popup opened from within another brings the count from 2 to 1 here and leaves the chosen
    // commands to the outer one.
    if (--m_depth > 0) return;
    std::vector<std::function<void()>> chosen;
    chosen.swap(m_chosen);
    for (auto& command : chosen) post(std::move(command));
}

void MenuCommands::bindContextMenu(QWidget* widget, QMenu* menu, std::function<void()> before) {
    widget->setContextMenuPolicy(Qt::CustomContextMenu);
    // A scroll area reports the point in its viewport's coordinates.
    auto* area = qobject_cast<QAbstractScrollArea*>(widget);
    QWidget* origin = area ? area->viewport() : widget;
    connect(widget, &QWidget::customContextMenuRequested, this,
            [this, origin, menu, before = std::move(before)](const QPoint& pos) {
                runGuarded(m_boxes, [this, origin, menu, &before, pos] {
                    if (before) before();
                    popup(menu, origin->mapToGlobal(pos));
                });
            });
}

}  // namespace kavro
