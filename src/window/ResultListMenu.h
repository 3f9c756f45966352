#pragma once

#include <QObject>
#include <QStringList>

class QAction;
class QMenu;

namespace kavro {

class TformKavro;

// The result list's context menu. Its items serve the opener, the P slots, the folder groups
// and the list itself; this part builds it and sets what is enabled.
class ResultListMenu final : public QObject {
    Q_OBJECT
  public:
    explicit ResultListMenu(TformKavro& form);

    // The "Assign as Pn" items name the folder a slot already holds.
    void showPermanent(const QStringList& permanent);
    // A terminal at the list's current entry; the entry's path to the clipboard.
    void OpenDOSboxClick();
    void CopytoclipboardClick();

    // Sets what the menu enables; runs before every popup of it.
    void PopupMenu3Popup();

  private:
    TformKavro& m_form;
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
