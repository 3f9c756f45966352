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

// The folder groups M6 and M7 (g = 1, 2). A group lives only in its store section, one folder
// per "Entry" value in the order of adding; every operation reads and writes the store directly.
// It is given the folders to add; it tells the folders to open (folderChosen) and a group to
// list (groupListed).
class MGroups final : public QObject {
    Q_OBJECT
  public:
    // The buttons and the menu are made on window; iniPath: the settings file the groups live in.
    MGroups(QWidget& window, MessageBoxes& boxes, MenuCommands& commands, QString iniPath);

    // Enables the button of each group that has a first entry.
    void load(SettingsStore& store);
    // These folders (the result list's selection) added to group g, up to its capacity.
    void AddToMbutton(int g, const QStringList& folders);
    // Group g becomes these folders (the whole list).
    void AssignAllToM(int g, const QStringList& folders);
    void ShowFoldersM(int g);
    void ClearM(int g);

    // Sets what the menu enables; runs before every popup of it.
    void PopupMenu6Popup();

  signals:
    // One of the group's folders to open; more of them follow.
    void folderChosen(const QString& folder, bool moreToFollow);
    // A group is to be listed: the list is shown and emptied before the group is read, and
    // then holds its folders (groupListed).
    void groupListingStarted();
    void groupListed(const QStringList& folders);

  private:
    void OpenFoldersM(int g);  // the button's click: every folder of the group
    QPushButton* mButton(int g) const;

    QWidget& m_window;
    MessageBoxes& m_boxes;
    QString m_iniPath;
    QPushButton* butM6 = nullptr;  // opens every folder of group 1
    QPushButton* butM7 = nullptr;  // group 2
    QMenu* PopupMenu6 = nullptr;   // the buttons' context menu: show or clear a group
    QAction* ShowM61 = nullptr;    // lists group M6 in the result list
    QAction* ShowM71 = nullptr;    // ... group M7
    QAction* ClearM61 = nullptr;   // empties group M6 after asking
    QAction* ClearM71 = nullptr;   // ... group M7
};

}  // namespace kavro
