#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>

#include "search/SearchAnswer.h"
#include "window/SearchEnd.h"

class QCheckBox;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QWidget;

namespace kavro {

struct AppSettings;
class MessageBoxes;

// The search row and the result list: the edit, the full-search box, Search, Close, Select, the
// list with its caption, the default button and the window's keys. The index is reached through
// the calls it is given; folders to open and the window's size and state are asked for through
// its signals.
class SearchPanel final : public QObject {
    Q_OBJECT
  public:
    // What the search runs on: the index search (its code) and a rebuild of the index.
    struct IndexCalls {
        std::function<SearchEnd(const SearchQuery& query)> search;
        std::function<void()> rebuild;
    };
    // The controls are made on window. settings: the window's, read as a search ends.
    SearchPanel(QWidget& window, MessageBoxes& boxes, const AppSettings& settings,
                IndexCalls index);

    QLineEdit& edit() const { return *txtSearchString; }
    QCheckBox& fullSearchBox() const { return *chkFullSearch; }
    QListWidget& list() const { return *lbFolders; }

    void butSearchClick();
    // The text put into the edit and searched for (a search-string button).
    void searchFor(const QString& text);
    // The search of text and what the window shows of its answer: a typed path opened, one
    // folder opened at once (a needle only), several listed, or the box that says why none is
    // shown. A missing or damaged index is offered to be built.
    void runSearch(const QString& text, bool fullSearch, SearchInput input);
    void DeleteMarked();  // the list's Delete key and "Clear marked folders in list"

    // Expanded and large, with the list and its caption shown and the list emptied: the first
    // steps of every listing.
    void showEmptyList();
    // Adds one path to the list, which keeps its items sorted (PathOrder).
    // nativePath: the folder on this system, for a folder of the index.
    void addFolderItem(const QString& path, const QString& nativePath = QString());
    // The search's listing: these paths, counted in the caption, the first one current and
    // Select the default button.
    void showResults(const QStringList& paths, const QStringList& nativePaths = {});
    // A folder group's listing: the list and its caption shown at the window's present width and
    // the list emptied (clearListArea), then holding these folders, the edit emptied.
    void clearListArea();
    void showListed(const QStringList& folders);
    // The search edit takes the focus (a change of the full-search box, once the window stands).
    void focusEdit();
    // The search edit entered anew, its text selected, as on every activation.
    void enterSearchAnew();

    // Key preview of the window: Enter (default button), Ctrl+Enter, Esc, and Delete in the
    // list. True when the key was used.
    bool previewKey(QObject* receiver, QKeyEvent* event);
    // A control of the window received the focus.
    void focusEntered(QObject* receiver);

  signals:
    void openRequested(const QString& folder, bool invertClose, bool moreToFollow,
                       const QString& nativePath);
    // The window is to take its expanded height, at its large width or at its present one.
    void expandRequested(bool largeWidth);
    void fullSearchToggled();
    void activateRequested();
    void closeRequested();

  private:
    void showListArea();
    void butCancelClick();
    void butSelectClick();
    void lbFoldersDblClick();
    void FormKeyDown();
    void txtSearchStringEnter();
    void lbFoldersEnter();
    void chkFullSearchClick();
    void openSelection(bool invertClose);
    // The window keeps its own record of the default button: Qt clears the default mark of an
    // auto-default button when it loses the focus outside a dialog.
    void setDefaultButton(QPushButton* button);

    MessageBoxes& m_boxes;
    const AppSettings& m_settings;
    IndexCalls m_index;
    QCheckBox* chkFullSearch = nullptr;    // searches in the whole path, not just the name
    QLabel* Label1 = nullptr;              // "searchstring:" above the edit
    QLineEdit* txtSearchString = nullptr;  // the search text, kept in lower case
    QPushButton* butSearch = nullptr;      // searches; the default button while editing
    QPushButton* butCancel = nullptr;      // closes the window ("&Close")
    QPushButton* butSelect = nullptr;      // opens the selection; default button in the list
    QLabel* Label2 = nullptr;              // the list's caption: how many folders it holds
    QListWidget* lbFolders = nullptr;      // the folders found or listed
    QPushButton* m_defaultButton = nullptr;
};

}  // namespace kavro
