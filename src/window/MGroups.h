#pragma once

#include <QObject>

class QAction;
class QMenu;
class QPushButton;

namespace kavro {

class SettingsStore;
class TformKavro;

// The folder groups M6 and M7 (g = 1, 2). A group lives only in its store section, one folder
// per "Entry" value in the order of adding; every operation reads and writes the store directly.
class MGroups final : public QObject {
    Q_OBJECT
  public:
    explicit MGroups(TformKavro& form);

    // Enables the button of each group that has a first entry.
    void load(SettingsStore& store);
    // The result list's selected folders added to group g, up to its capacity.
    void AddToMbutton(int g);
    // Group g becomes the listed folders.
    void AssignAllToM(int g);
    void ShowFoldersM(int g);
    void ClearM(int g);

    // Sets what the menu enables; runs before every popup of it.
    void PopupMenu6Popup();

  private:
    void OpenFoldersM(int g);  // the button's click: every folder of the group
    QPushButton* mButton(int g) const;

    TformKavro& m_form;
    QPushButton* butM6 = nullptr;  // opens every folder of group 1
    QPushButton* butM7 = nullptr;  // group 2
    QMenu* PopupMenu6 = nullptr;   // the buttons' context menu: show or clear a group
    QAction* ShowM61 = nullptr;    // lists group M6 in the result list
    QAction* ShowM71 = nullptr;    // ... group M7
    QAction* ClearM61 = nullptr;   // empties group M6 after asking
    QAction* ClearM71 = nullptr;   // ... group M7
};

}  // namespace kavro
