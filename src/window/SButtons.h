#pragma once

#include <QObject>
#include <QStringList>

class QMenu;
class QPushButton;

namespace kavro {

class SettingsStore;
class TformKavro;

// The search-string buttons S8, S9 and S0 and the search edit's context menu that assigns them.
class SButtons final : public QObject {
    Q_OBJECT
  public:
    explicit SButtons(TformKavro& form);

    const QStringList& entries() const { return SbuttonEntries; }
    // Reads the slots and enables the buttons that have a search string, with their hints.
    void load(SettingsStore& store);
    // Stores the search edit's text in slot k (1: S8, 2: S9, 3: S0).
    void AssignSbut(int k);

  private:
    void SearchClick(QObject* sender, int k);
    QPushButton* sButton(int k) const;

    TformKavro& m_form;
    QPushButton* butS8 = nullptr;  // searches for slot 1's text
    QPushButton* butS9 = nullptr;  // slot 2
    QPushButton* butS0 = nullptr;  // slot 3
    QMenu* PopupMenu5 = nullptr;   // the search edit's context menu: Assign as S8, S9, S0
    QStringList SbuttonEntries;    // 3 slots: S8, S9, S0
};

}  // namespace kavro
