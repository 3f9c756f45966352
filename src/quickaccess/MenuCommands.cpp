/*
 * Connects menu items to commands and keeps those commands from running inside a menu that popup
 * has open. While popup is at work, m_depth is above 0 and bind's handler stores the chosen
 * command in m_chosen; when the outermost popup returns, the stored commands are queued to the
 * event loop. With no popup open, bind's handler runs the command at once, while bindPosted's
 * always queues it. Each of these paths ends in the window's guarded.
 */
#include "quickaccess/MenuCommands.h"

#include <QAction>
#include <QMenu>
#include <QMetaObject>
#include <algorithm>

#include "window/TformKavro.h"

namespace kavro {

namespace {
const char* const kObjectName = "quickAccessMenuCommands";
}

MenuCommands::MenuCommands(TformKavro& window) : QObject(&window), m_window(window) {
    setObjectName(QLatin1String(kObjectName));
}

MenuCommands& MenuCommands::of(TformKavro& window) {
    auto* commands =
        window.findChild<MenuCommands*>(QLatin1String(kObjectName), Qt::FindDirectChildrenOnly);
    Q_ASSERT(commands);
    return *commands;
}

void MenuCommands::bind(QAction* action, std::function<void()> command) {
    connect(action, &QAction::triggered, this, [this, command = std::move(command)] {
        if (m_depth > 0)
            m_chosen.push_back(command);
        else
            m_window.guarded(command);
    });
}

void MenuCommands::bindPosted(QAction* action, std::function<void()> command) {
    connect(action, &QAction::triggered, this,
            [this, command = std::move(command)] { post(command); });
}

void MenuCommands::post(std::function<void()> command) {
    TformKavro* window = &m_window;
    // The window is the context object of the queued call, so Qt drops the call if the window is
    // destroyed before it is delivered.
    QMetaObject::invokeMethod(
        window, [window, command = std::move(command)] { window->guarded(command); },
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
        if (m_window.services().popupMenu)
            m_window.services().popupMenu(menu, screenPos);
        else
            menu->exec(screenPos);
    } catch (...) {
        // The count has to drop on an exception too, or bind would go on holding commands back
        // with no popup open.
        --m_depth;
        throw;
    }
    // A nested popup leaves the stored commands to the outermost one.
    if (--m_depth > 0) return;
    std::vector<std::function<void()>> chosen;
    chosen.swap(m_chosen);
    for (auto& command : chosen) post(std::move(command));
}

}  // namespace kavro
