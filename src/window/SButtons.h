#pragma once

#include <QObject>
#include <QStringList>

class QMenu;
class QPushButton;
class QWidget;

namespace kavro {

class MenuCommands;
class MessageBoxes;
class SettingsStore;

// The search-string buttons S8, S9 and S0 and the search edit's context menu that assigns them.
// It is told the search text as it changes (setSearchText) and asks for a search with a slot's
// text (searchRequested).
class SButtons final : public QObject {
    Q_OBJECT
  public:
    // The buttons and the menu are made on window; iniPath: the settings file the slots live in.
    SButtons(QWidget& window, MessageBoxes& boxes, MenuCommands& commands, QString iniPath);

    // The search edit's context menu.
    QMenu* assignMenu() const { return PopupMenu5; }
    void setSearchText(const QString& text) { m_searchText = text; }

    const QStringList& entries() const { return SbuttonEntries; }
    // Reads the slots and enables the buttons that have a search string, with their hints.
    void load(SettingsStore& store);
    // Stores the search text in slot k (1: S8, 2: S9, 3: S0).
    void AssignSbut(int k);

  signals:
    void searchRequested(const QString& text);

  private:
    void SearchClick(QObject* sender, int k);
    QPushButton* sButton(int k) const;

    MessageBoxes& m_boxes;
    QString m_iniPath;
    QString m_searchText;
    QPushButton* butS8 = nullptr;  // searches for slot 1's text
    QPushButton* butS9 = nullptr;  // slot 2
    QPushButton* butS0 = nullptr;  // slot 3
    QMenu* PopupMenu5 = nullptr;   // the search edit's context menu: Assign as S8, S9, S0
    QStringList SbuttonEntries;    // 3 slots: S8, S9, S0
};

}  // namespace kavro
