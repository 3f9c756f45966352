#pragma once

#include <QObject>
#include <QStringList>

class QAction;
class QFont;
class QMenu;
class QPushButton;

namespace kavro {

class TformKavro;

// What a menu item shows for FOLDER: the folder itself, in folder order whatever the scripts of
// its names (displayPath), shortened in the middle when it is wider than kMenuCaptionChars
// average characters of FONT, so that a very long path cannot make a menu as wide as the
// screen. Only the caption is shortened; the item opens the folder.
inline constexpr int kMenuCaptionChars = 60;
QString shortMenuCaption(const QString& folder, const QFont& font);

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
