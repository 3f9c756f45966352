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
class SettingsStore;

// The permanent folder buttons P1 to P5, their context menu and their slots. It tells the
// slots' folders (permanentChanged) to whoever shows or needs them, and a chosen slot's folder
// (folderChosen) to whoever opens it.
class PButtons final : public QObject {
    Q_OBJECT
  public:
    // The buttons and the menu are made on window; iniPath: the settings file the slots live in.
    PButtons(QWidget& window, MessageBoxes& boxes, MenuCommands& commands, QString iniPath);

    const QStringList& entries() const { return PHistoryEntries; }
    void load(SettingsStore& store);
    // Refreshes the buttons and tells the slots (permanentChanged).
    void UpdatePkeys();
    // Puts the folder into slot n, asking first when it holds another one.
    void AssignAs(int n, const QString& folder);
    void ClearP(int n);
    // Opens slot n as it is at the moment of the choice: its button, or a menu item naming it.
    void butPClick(int n);

    // Sets what the menu enables; runs before every popup of it.
    void PopupMenu7Popup();

  signals:
    // The slots as they now are (at every change, also one the buttons do not show yet).
    void slotsChanged(const QStringList& permanent);
    // The slots as the buttons and menus are to show them.
    void permanentChanged(const QStringList& permanent);
    void folderChosen(const QString& folder);

  private:
    QPushButton* pButton(int n) const;
    void setSlot(int n, const QString& folder);

    MessageBoxes& m_boxes;
    QString m_iniPath;
    QPushButton* butP1 = nullptr;  // opens P slot 1 (likewise butP2 .. butP5)
    QPushButton* butP2 = nullptr;
    QPushButton* butP3 = nullptr;
    QPushButton* butP4 = nullptr;
    QPushButton* butP5 = nullptr;
    QMenu* PopupMenu7 = nullptr;  // the buttons' context menu: Clear P1 .. Clear P5
    QAction* ClearP1[6] = {};     // ClearP11..ClearP51 (index 1..5): empty slot n after asking
    QStringList PHistoryEntries;  // 5 slots; "" marks an empty slot
};

}  // namespace kavro
