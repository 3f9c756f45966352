#pragma once

#include <QObject>
#include <QStringList>

class QAction;
class QMenu;
class QPushButton;
class QWidget;

namespace kavro {

class MenuCommands;
class MessageBoxes;

// The History and PHistory popup menus, their buttons and Clear History. It shows the folders
// it is told and tells which entry was chosen; the owners of the lists open it.
class HistoryMenus final : public QObject {
    Q_OBJECT
  public:
    // The buttons and menus are made on window, and the menus pop up at its frame.
    HistoryMenus(QWidget& window, MessageBoxes& boxes, MenuCommands& commands);

    // The History menu, which is also the full-search box's context menu.
    QMenu* historyMenu() const { return PopupMenu1; }

    // Refreshes the History menu's items from the history list.
    void showHistory(const QStringList& entries);
    // Refreshes the PHistory menu's items from the P slots.
    void showPermanent(const QStringList& permanent);

  signals:
    // History entry n / P slot n chosen (from 1).
    void historyChosen(int n);
    void permanentChosen(int n);
    // The user agreed to empty the history.
    void clearHistoryRequested();
    void activateRequested();

  private:
    void Button6Click();
    void Button7Click();
    void butClearHistoryClick();

    QWidget& m_window;
    MessageBoxes& m_boxes;
    MenuCommands& m_commands;
    QPushButton* Button6 = nullptr;          // pops up the History menu
    QPushButton* Button7 = nullptr;          // pops up the PHistory menu
    QPushButton* butClearHistory = nullptr;  // empties the history after asking
    QMenu* PopupMenu1 = nullptr;             // History (also the full-search box's context menu)
    QMenu* PopupMenu2 = nullptr;             // PHistory
    QAction* popup[11] = {};                 // popup1..popup10 (index 1..10): the history
    QAction* ppopup[6] = {};                 // ppopup1..ppopup5: the P slots
};

}  // namespace kavro
