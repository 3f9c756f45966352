#pragma once

#include <QObject>
#include <QStringList>

class QAction;
class QMenu;
class QPushButton;

namespace kavro {

class TformKavro;

// The History and PHistory popup menus, their buttons and Clear History.
class HistoryMenus final : public QObject {
    Q_OBJECT
  public:
    explicit HistoryMenus(TformKavro& form);

    // Refreshes the history's items here and in the tray menu from the history list.
    void UpdateHistory();
    // Refreshes the PHistory menu's items from the P slots.
    void showPermanent(const QStringList& permanent);
    // Open the history entry n / the P slot n as it is at the moment of the choice (the tray's
    // History and PHistory submenus choose through these too).
    void popupClick(int n);
    void ppopupClick(int n);

  private:
    void Button6Click();
    void Button7Click();
    void butClearHistoryClick();

    TformKavro& m_form;
    QPushButton* Button6 = nullptr;          // pops up the History menu
    QPushButton* Button7 = nullptr;          // pops up the PHistory menu
    QPushButton* butClearHistory = nullptr;  // empties the history after asking
    QMenu* PopupMenu1 = nullptr;             // History (also the full-search box's context menu)
    QMenu* PopupMenu2 = nullptr;             // PHistory
    QAction* popup[11] = {};                 // popup1..popup10 (index 1..10): the history
    QAction* ppopup[6] = {};                 // ppopup1..ppopup5: the P slots
};

}  // namespace kavro
