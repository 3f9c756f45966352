#pragma once

#include <QObject>
#include <QPoint>
#include <functional>
#include <vector>

class QAction;
class QMenu;
class QWidget;

namespace kavro {

class MessageBoxes;

// Runs the commands of the main window's menus. A command chosen while a menu is up is held
// back and posted to the event loop when the menu has closed, so it runs after the handler that
// showed the menu has finished: the tray handler has set ActivateAllowed again, and History /
// PHistory have called AppActivate before a chosen folder may close the window. A command
// triggered with no menu up (a shortcut, a test) runs at once. Every command runs guarded, its
// errors shown in boxes.
class MenuCommands final : public QObject {
    Q_OBJECT
  public:
    // Pops a menu up at a screen point and returns when it has closed; empty: QMenu::exec.
    using PopupService = std::function<void(QMenu* menu, QPoint screenPos)>;
    MenuCommands(MessageBoxes& boxes, PopupService popupMenu);

    void bind(QAction* action, std::function<void()> command);
    // For a menu that the tray host shows: the command always runs from the event loop, once
    // the host's request (a D-Bus call, the icon's mouse event) has been handled.
    void bindPosted(QAction* action, std::function<void()> command);
    // Pops the menu up through the popup service and returns when it has closed. A menu without a
    // visible item is not opened.
    void popup(QMenu* menu, QPoint screenPos);
    // Runs `before` (may be empty) and pops `menu` up where the widget asked for its context
    // menu; all of it guarded.
    void bindContextMenu(QWidget* widget, QMenu* menu, std::function<void()> before = {});

  private:
    void post(std::function<void()> command);

    MessageBoxes& m_boxes;
    PopupService m_popupMenu;
    int m_depth = 0;
    std::vector<std::function<void()>> m_chosen;
};

}  // namespace kavro
