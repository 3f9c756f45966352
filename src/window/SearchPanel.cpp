/*
 * Turns a typed text into a search and its result into a list whose entries can be opened.
 * runSearch first tries to answer without the index, then calls the index search it was given,
 * with one rebuild at most, and reports the ways it can fail. showResults and showListed fill the
 * list; openSelection sends the selected rows out one by one. Focus decides which button Enter
 * presses: Search in the edit, Select in the list. Button and key handlers run inside runGuarded,
 * and the window itself is only asked for changes through signals.
 */
#include "window/SearchPanel.h"

#include <QCheckBox>
#include <QFontInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <algorithm>

#include "components/Accessible.h"
#include "components/LayoutScale.h"
#include "components/MessageBoxes.h"
#include "components/PathDisplay.h"
#include "platform/PathCodec.h"
#include "search/SearchAnswer.h"
#include "settings/AppSettings.h"
#include "window/ControlKit.h"
#include "window/FolderListItem.h"
#include "window/LowerCaseValidator.h"

namespace kavro {

namespace {

using Kind = MessageBoxes::Kind;
using Buttons = MessageBoxes::Buttons;
using Answer = MessageBoxes::Answer;

const QString kSelectFirst = QStringLiteral("Please select a folder first");

// What the window says of an outcome that shows no folder.
QString messageOf(SearchOutcome outcome) {
    const std::string_view text = outcomeMessage(outcome);
    // The length is passed along because a string_view need not end in a zero byte.
    return QString::fromLatin1(text.data(), qsizetype(text.size()));
}

// Rows of the result list are 13 pixels apart at the designed 11-pixel font, whatever line
// spacing the face that stands in for it has, and grow in proportion with a larger font.
constexpr int kItemHeight = 13;
constexpr int kDesignFontPixels = 11;

class FolderRowDelegate final : public QStyledItemDelegate {
  public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // The height follows the font alone, rounded up and never below 13. An 11-pixel font gives
    // (143 + 10) / 11 = 13, a 12-pixel font (156 + 10) / 11 = 15, and an 8-pixel font works out at
    // 10 and is raised to 13.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        const int pixels = QFontInfo(option.font).pixelSize();
        size.setHeight(std::max(
            kItemHeight, (pixels * kItemHeight + kDesignFontPixels - 1) / kDesignFontPixels));
        return size;
    }

    // A row shows its path in folder order; the item keeps the path itself.
    QString displayText(const QVariant& value, const QLocale& locale) const override {
        return displayPath(QStyledItemDelegate::displayText(value, locale));
    }
};

}  // namespace

// settings is kept by reference, so it must outlive the panel and later changes to it are seen
// here.
SearchPanel::SearchPanel(QWidget& window, MessageBoxes& boxes, const AppSettings& settings,
                         IndexCalls index)
    : m_boxes(boxes), m_settings(settings), m_index(std::move(index)) {
    chkFullSearch = new QCheckBox(QStringLiteral("full search"), &window);
    chkFullSearch->setObjectName(QStringLiteral("chkFullSearch"));
    placeControl(chkFullSearch, QRect(16, 8, 81, 17));
    chkFullSearch->setToolTip(QStringLiteral("FullSearch/popup=History"));

    Label1 = new QLabel(QStringLiteral("searchstring:"), &window);
    Label1->setObjectName(QStringLiteral("Label1"));
    placeControl(Label1, QRect(16, 40, 81, 17));

    txtSearchString = new QLineEdit(&window);
    txtSearchString->setObjectName(QStringLiteral("txtSearchString"));
    placeControl(txtSearchString, QRect(16, 56, 121, 21));
    txtSearchString->setToolTip(QStringLiteral("SearchString"));
    txtSearchString->setValidator(new LowerCaseValidator(txtSearchString));
    nameByLabel(Label1, txtSearchString);
    quietPlaceholderHint(txtSearchString);

    butSearch = makeButton(&window, "butSearch", QStringLiteral("&Search"), QRect(144, 56, 57, 25));
    butCancel = makeButton(&window, "butCancel", QStringLiteral("&Close"), QRect(208, 56, 41, 25));
    butSelect = makeButton(&window, "butSelect", QStringLiteral("&Select"), QRect(352, 56, 73, 25),
                           QStringLiteral("Select folder"));

    Label2 = new QLabel(QStringLiteral("xxx folders found"), &window);
    Label2->setObjectName(QStringLiteral("Label2"));
    placeControl(Label2, QRect(24, 80, 129, 13));
    Label2->hide();

    lbFolders = new QListWidget(&window);
    lbFolders->setObjectName(QStringLiteral("lbFolders"));
    placeControl(lbFolders, QRect(16, 96, 497, 137));
    lbFolders->setSelectionMode(QAbstractItemView::ExtendedSelection);
    lbFolders->setSortingEnabled(true);
    // Lets the view measure one row for all of them, which holds because the delegate takes its
    // height from the view's font and not from the item.
    lbFolders->setUniformItemSizes(true);
    lbFolders->setItemDelegate(new FolderRowDelegate(lbFolders));
    lbFolders->setAccessibleName(QStringLiteral("Folders found"));
    lbFolders->hide();

    for (QLabel* label : {Label1, Label2}) {
        label->setTextFormat(Qt::PlainText);
        // Clicks on labels belong to them, not to the window's background.
        label->setAttribute(Qt::WA_NoMousePropagation);
    }

    // Wraps a member function in a slot without parameters, so signals that carry an item or a
    // bool can use the same wrapper. The handler is captured by value because the slot outlives
    // this call.
    auto guarded = [this](void (SearchPanel::*handler)()) {
        return [this, handler] { runGuarded(m_boxes, [this, handler] { (this->*handler)(); }); };
    };
    connect(butSearch, &QPushButton::clicked, this, guarded(&SearchPanel::butSearchClick));
    connect(butCancel, &QPushButton::clicked, this, guarded(&SearchPanel::butCancelClick));
    connect(butSelect, &QPushButton::clicked, this, guarded(&SearchPanel::butSelectClick));
    connect(lbFolders, &QListWidget::itemDoubleClicked, this,
            guarded(&SearchPanel::lbFoldersDblClick));
    // The check box runs its handler on every change of state, also a programmatic one.
    connect(chkFullSearch, &QCheckBox::toggled, this, guarded(&SearchPanel::chkFullSearchClick));
    setDefaultButton(butSearch);
}

void SearchPanel::butSearchClick() {
    runSearch(txtSearchString->text(), chkFullSearch->isChecked(), SearchInput::Needle);
}

void SearchPanel::runSearch(const QString& text, bool fullSearch, SearchInput input) {
    // The view given to query points into these bytes, so they must stay in a local that lasts
    // until the last search call.
    const QByteArray bytes = toNativeBytes(text);
    const SearchQuery query{std::string_view(bytes.constData(), std::size_t(bytes.size())),
                            fullSearch, input};
    // Some texts are settled before the index is touched. A typed path is sent on as it was
    // entered, with an empty native path; the other early outcomes only produce a warning.
    if (const std::optional<SearchAnswer> early = answerWithoutIndex(query)) {
        if (early->outcome == SearchOutcome::TypedPath) {
            emit openRequested(text, false, false, QString());
            rethrowRelayed();
            return;
        }
        m_boxes.show(Kind::Warning, Buttons::Ok, messageOf(early->outcome));
        emit activateRequested();
        return;
    }
    bool rebuilt = false;
    SearchEnd end = SearchEnd::NothingFound;
    // Runs twice at most. Nothing found and Yes leads to a rebuild and a second search; if that
    // finds nothing either, rebuilt stops the question from coming again and the error box
    // follows. No ends quietly as RefusedRebuild, while any other answer leaves NothingFound and
    // its box.
    for (;;) {
        end = m_index.search(query);
        if (end == SearchEnd::NothingFound && !rebuilt) {
            const Answer answer =
                m_boxes.show(Kind::Confirm, Buttons::YesNo,
                             QStringLiteral("Folder NOT found, rebuild structure"));
            if (answer == Answer::No) {
                end = SearchEnd::RefusedRebuild;
            } else if (answer == Answer::Yes) {
                m_index.rebuild();
                rebuilt = true;
                continue;
            }
        }
        break;
    }
    switch (end) {
        case SearchEnd::NothingFound:
            m_boxes.show(Kind::Error, Buttons::Ok, messageOf(SearchOutcome::NothingFound));
            emit activateRequested();
            break;
        case SearchEnd::Terminated:
            m_boxes.show(Kind::Information, Buttons::Ok,
                         QStringLiteral("You terminated the session"));
            if (m_settings.CloseFormAfter) emit closeRequested();
            break;
        case SearchEnd::TooMany:
            m_boxes.show(Kind::Information, Buttons::Ok, messageOf(SearchOutcome::TooMany));
            emit activateRequested();
            break;
        case SearchEnd::RefusedRebuild:
            emit activateRequested();
            break;
        // The search call has already opened or listed the folders, so nothing is left to report.
        case SearchEnd::Shown:
            break;
    }
}

// Goes through the Search handler, so the present state of the full-search box applies to this
// text too.
void SearchPanel::searchFor(const QString& text) {
    txtSearchString->setText(text);
    butSearchClick();
}

// The caption keeps its old text here; the caller sets it once the items are in and can be
// counted.
void SearchPanel::showEmptyList() {
    emit expandRequested(true);
    lbFolders->show();
    lbFolders->clear();
    Label2->show();
}

// The list takes ownership of the item and sorts it in, so its row need not match the order of the
// calls.
void SearchPanel::addFolderItem(const QString& path, const QString& nativePath) {
    lbFolders->addItem(new FolderListItem(path, nativePath));
}

void SearchPanel::showResults(const QStringList& paths, const QStringList& nativePaths) {
    showEmptyList();
    // The two lists run in parallel. If nativePaths is shorter, the remaining items get an empty
    // native path: with three paths and two native ones, only the third goes without.
    for (qsizetype i = 0; i < paths.size(); ++i)
        addFolderItem(paths[i], i < nativePaths.size() ? nativePaths[i] : QString());
    // The count is padded to three places, so 7 is shown with two spaces before it; longer numbers
    // are not cut.
    Label2->setText(QStringLiteral("%1 folder(s) found").arg(lbFolders->count(), 3));
    lbFolders->setFocus(Qt::OtherFocusReason);
    // Set here directly, since the list gets its focus event only while the window is active.
    setDefaultButton(butSelect);
    // Row 0 is the first in sorted order, not necessarily paths[0]. Making it current also selects
    // it, so Select works at once.
    lbFolders->setCurrentRow(0);
}

// Unlike showEmptyList, this asks for the present width and leaves the items in place.
void SearchPanel::showListArea() {
    emit expandRequested(false);
    lbFolders->setVisible(true);
    Label2->setVisible(true);
}

void SearchPanel::clearListArea() {
    showListArea();
    lbFolders->clear();
}

void SearchPanel::showListed(const QStringList& folders) {
    clearListArea();
    for (const QString& folder : folders) addFolderItem(folder);
    Label2->setText(QString::number(lbFolders->count()) + QStringLiteral(" folders listed"));
    txtSearchString->clear();
    if (lbFolders->count() > 0) lbFolders->setCurrentRow(0);
    // The default button is not set here; it changes to Select when the list's focus event reaches
    // lbFoldersEnter.
    lbFolders->setFocus();
}

void SearchPanel::focusEdit() { txtSearchString->setFocus(); }

void SearchPanel::enterSearchAnew() {
    // Passing through butCancel makes the search edit be entered anew on every activation.
    butCancel->setFocus(Qt::OtherFocusReason);
    txtSearchString->setFocus(Qt::OtherFocusReason);
    // Called directly as well, because focus events do not arrive while the window is inactive.
    // Running it twice changes nothing.
    txtSearchStringEnter();
}

void SearchPanel::butCancelClick() { emit closeRequested(); }

void SearchPanel::lbFoldersDblClick() { butSelectClick(); }

void SearchPanel::butSelectClick() {
    // isHidden looks at the list's own flag, so the test does not depend on whether the window is
    // on screen.
    if (lbFolders->isHidden()) {
        m_boxes.show(Kind::Information, Buttons::Ok, QStringLiteral("Please do a search first"));
        emit activateRequested();
        return;
    }
    if (lbFolders->selectedItems().isEmpty()) {
        m_boxes.show(Kind::Information, Buttons::Ok, kSelectFirst);
        emit activateRequested();
        return;
    }
    openSelection(false);
}

// Ctrl+Enter opens the same selection as Select, but with invertClose set.
void SearchPanel::FormKeyDown() {
    if (lbFolders->selectedItems().isEmpty()) {
        m_boxes.show(Kind::Information, Buttons::Ok, kSelectFirst);
        return;
    }
    openSelection(true);
}

void SearchPanel::openSelection(bool invertClose) {
    // The paths are taken first: opening may close the window or change the list.
    QStringList paths;
    QStringList natives;
    // Walking the rows gives the paths in the order shown, which selectedItems does not promise.
    for (int row = 0; row < lbFolders->count(); ++row) {
        const QListWidgetItem* item = lbFolders->item(row);
        if (!item->isSelected()) continue;
        paths << item->text();
        natives << FolderListItem::nativePath(*item);
    }
    for (qsizetype i = 0; i < paths.size(); ++i) {
        // The third argument is true for all but the last folder: three selected rows send true,
        // true, false.
        emit openRequested(paths[i], invertClose, i + 1 < paths.size(), natives[i]);
        rethrowRelayed();
    }
}

void SearchPanel::DeleteMarked() {
    const Answer answer =
        m_boxes.show(Kind::Confirm, Buttons::YesNo, QStringLiteral("Delete marked folders"));
    if (answer == Answer::Yes) {
        // Taking a row out moves the next one into its place, so row advances only past items that
        // stay. With rows 0 and 1 of three selected, both are removed at row 0. takeItem hands
        // over ownership, hence the delete.
        for (int row = 0; row < lbFolders->count();) {
            if (lbFolders->item(row)->isSelected())
                delete lbFolders->takeItem(row);
            else
                ++row;
        }
    }
    // Reached after No as well, so the caption is rewritten in either case.
    Label2->setText(QStringLiteral("%1 folder(s) listed").arg(lbFolders->count()));
    if (lbFolders->count() == 0) {
        txtSearchString->setFocus(Qt::OtherFocusReason);
    } else {
        lbFolders->item(0)->setSelected(true);
        lbFolders->setFocus(Qt::OtherFocusReason);
    }
}

void SearchPanel::chkFullSearchClick() { emit fullSearchToggled(); }

bool SearchPanel::previewKey(QObject* receiver, QKeyEvent* event) {
    const int key = event->key();
    // The Enter key of the number pad carries the keypad modifier; without this mask it would
    // match neither Enter case below.
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
    if (enter && mods == Qt::ControlModifier) {
        runGuarded(m_boxes, [this] { FormKeyDown(); });
        return true;
    }
    if (key == Qt::Key_Escape) {
        // FormKeyPress: the window sees Esc first and swallows it, so one request is made.
        runGuarded(m_boxes, [this] { emit closeRequested(); });
        return true;
    }
    if (enter && mods == Qt::NoModifier) {
        // A focused push button presses itself; elsewhere Enter presses the default button.
        if (qobject_cast<QPushButton*>(receiver)) return false;
        // With no enabled default button the key is reported as unused and goes on to the control.
        if (m_defaultButton && m_defaultButton->isEnabled()) {
            m_defaultButton->click();
            return true;
        }
        return false;
    }
    // Only the list's Delete is taken, so the key still edits text in the search field.
    if (receiver == lbFolders && key == Qt::Key_Delete && mods == Qt::NoModifier) {
        // lbFoldersKeyDown
        runGuarded(m_boxes, [this] { DeleteMarked(); });
        return true;
    }
    return false;
}

void SearchPanel::focusEntered(QObject* receiver) {
    if (receiver == txtSearchString) txtSearchStringEnter();
    if (receiver == lbFolders) lbFoldersEnter();
}

void SearchPanel::setDefaultButton(QPushButton* button) {
    m_defaultButton = button;
    // setDefault only changes the mark on the buttons; previewKey goes by m_defaultButton.
    for (QPushButton* b : {butSearch, butSelect}) b->setDefault(b == button);
}

void SearchPanel::txtSearchStringEnter() {
    setDefaultButton(butSearch);
    txtSearchString->selectAll();
}

void SearchPanel::lbFoldersEnter() { setDefaultButton(butSelect); }

}  // namespace kavro
