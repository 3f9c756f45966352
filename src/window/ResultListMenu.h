#pragma once

#include <QObject>
#include <QStringList>

class QAction;
class QListWidget;
class QMenu;
class QWidget;

namespace kavro {

class MenuCommands;
class MessageBoxes;

// The result list's context menu. Its items serve the opener, the P slots, the folder groups
// and the list itself: this part builds it, sets what is enabled, and tells what was chosen
// with the folders it applies to.
class ResultListMenu final : public QObject {
    Q_OBJECT
  public:
    // The menu is made on window and is the context menu of list, whose entries it reads.
    ResultListMenu(QWidget& window, QListWidget& list, MessageBoxes& boxes, MenuCommands& commands);

    // The "Assign as Pn" items name the folder a slot already holds.
    void showPermanent(const QStringList& permanent);
    // A terminal at the list's current entry; the entry's path to the clipboard.
    void OpenDOSboxClick();
    void CopytoclipboardClick();

    // Sets what the menu enables; runs before every popup of it.
    void PopupMenu3Popup();

  signals:
    void shellRequested(const QString& folder, const QString& nativePath);
    // Slot n is to hold the folder.
    void assignPermanentRequested(int n, const QString& folder);
    // The folders are to be added to group g / to become group g.
    void addToGroupRequested(int g, const QStringList& folders);
    void assignGroupRequested(int g, const QStringList& folders);
    void deleteMarkedRequested();

  private:
    QStringList folders(bool selectedOnly) const;

    QListWidget& m_list;
    MessageBoxes& m_boxes;
    QMenu* PopupMenu3 = nullptr;                    // the menu itself
    QAction* OpenDOSbox = nullptr;                  // a terminal at the current entry
    QAction* Copytoclipboard = nullptr;             // the current entry's path to the clipboard
    QAction* AssignasP[6] = {};                     // AssignasP1..AssignasP5: entry into slot n
    QAction* AddtoM6 = nullptr;                     // the selection added to group M6
    QAction* AddtoM7 = nullptr;                     // ... to group M7
    QAction* AssignallinlistboxtoM6 = nullptr;      // group M6 becomes the whole list
    QAction* AssignallinlistboxtoM7 = nullptr;      // ... group M7
    QAction* Deletemarkedfoldersinlist1 = nullptr;  // the selection taken out of the list
};

}  // namespace kavro
