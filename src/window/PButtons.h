#pragma once

#include <QObject>
#include <QStringList>

class QAction;
class QMenu;
class QPushButton;

namespace kavro {

class SettingsStore;
class TformKavro;

// The permanent folder buttons P1 to P5, their context menu and their slots.
class PButtons final : public QObject {
    Q_OBJECT
  public:
    explicit PButtons(TformKavro& form);

    const QStringList& entries() const { return PHistoryEntries; }
    void load(SettingsStore& store);
    // Refreshes the buttons and every menu that shows the slots.
    void UpdatePkeys();
    // Puts the folder into slot n, asking first when it holds another one.
    void AssignAs(int n, const QString& folder);
    // "Assign as Pn" of the result list: the list's current entry.
    void AssignasPClick(int n);
    void ClearP(int n);

    // Sets what the menu enables; runs before every popup of it.
    void PopupMenu7Popup();

  private:
    void butPClick(int n);
    QPushButton* pButton(int n) const;

    TformKavro& m_form;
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
