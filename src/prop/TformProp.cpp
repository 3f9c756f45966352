#include "prop/TformProp.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QFontDialog>
#include <QFontInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <algorithm>
#include <exception>

#include "components/Accessible.h"
#include "components/LayoutScale.h"
#include "components/MessageBoxes.h"
#include "components/PathDisplay.h"
#include "components/ScreenPlace.h"
#include "platform/DriveTable.h"
#include "settings/AppSettings.h"
#include "settings/GeneralSettings.h"
#include "settings/SettingsStore.h"

namespace kavro {

namespace {

const QString kLeaveWithoutSaving = QStringLiteral("Leave without saving");
const QString kRestartKavro = QStringLiteral("Properties has changed\n\rplease restart Kavro");

// A drive item, "C:"; the lists sort by letter without regard to case, as the system lists
// drives.
class DriveItem final : public QListWidgetItem {
  public:
    using QListWidgetItem::QListWidgetItem;
    bool operator<(const QListWidgetItem& other) const override {
        return driveLetterBefore(text().at(0), other.text().at(0));
    }
};

// The designed outer size, and the frame of a resizable tool window (two 4-pixel sizing borders
// and a small caption) that the designed controls did not share.
constexpr int kDesignWidth = 465;
constexpr int kDesignHeight = 245;
constexpr int kFrameWidth = 8;
constexpr int kFrameHeight = 24;

template <typename W>
W* place(W* w, QWidget* parent, const char* name, int left, int top, int width, int height) {
    w->setParent(parent);
    w->setObjectName(QLatin1String(name));
    placeControl(w, QRect(left, top, width, height));
    return w;
}

QLabel* label(QWidget* parent, const char* name, const QString& text, int l, int t, int w, int h,
              Qt::Alignment align = Qt::AlignLeft | Qt::AlignTop) {
    auto* lab = place(new QLabel(text), parent, name, l, t, w, h);
    lab->setAlignment(align);
    return lab;
}

QCheckBox* checkBox(QWidget* parent, const char* name, const QString& text, int l, int t, int w,
                    int h) {
    return place(new QCheckBox(text), parent, name, l, t, w, h);
}

}  // namespace

TformProp::TformProp(PropHost& host, const DriveTable& drives, QWidget* parent)
    : QDialog(parent), m_host(host), m_drives(drives) {
    buildControls();
    FormCreate();
}

void TformProp::buildControls() {
    setObjectName(QStringLiteral("formProp"));
    setWindowTitle(QStringLiteral("Kavro properties"));
    setWindowFlags((windowFlags() & ~Qt::WindowType_Mask) | Qt::Tool | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    setModal(true);
    // The designed size is the outer size of a tool window; the window manager draws the frame.
    // The size is fixed: the controls stand at fixed places, and a tiling compositor floats a
    // window that cannot be resized instead of stretching it over the screen.
    move(225, 209);
    setFixedSize(scaledSize(QSize(kDesignWidth - kFrameWidth, kDesignHeight - kFrameHeight),
                            windowScale(this)));
    // The fixed places do not mirror: the dialog keeps its designed order as a whole.
    setLayoutDirection(Qt::LeftToRight);

    QLabel* availLabel = label(this, "Label1", QStringLiteral("Available drives"), 8, 8, 105, 13);
    QLabel* selectedLabel =
        label(this, "Label2", QStringLiteral("Selected drives"), 120, 8, 81, 13);
    listAvail = place(new QListWidget, this, "listAvail", 8, 24, 81, 89);
    listSelected = place(new QListWidget, this, "listSelected", 120, 24, 81, 89);
    nameByLabel(availLabel, listAvail);
    nameByLabel(selectedLabel, listSelected);
    for (QListWidget* list : {listAvail, listSelected}) {
        list->setSortingEnabled(true);
        list->setSelectionMode(QAbstractItemView::SingleSelection);
        // Enter or Space moves the drive to the other list, as a double click does; a screen
        // reader gets the same as the list's press action.
        list->installEventFilter(this);
        offerPressAction(list, [this, list] { moveChosenDrive(list); });
    }
    // Two check boxes are a few pixels wider than designed: with the substitute of the designed
    // face and this style's wider box-to-caption gap their captions would be cut. Nothing stands
    // to their right.
    chkCloseForm = checkBox(this, "chkCloseForm",
                            QStringLiteral("Close Kavro after opening folder"), 8, 120, 185, 17);
    chkStayInTray = checkBox(this, "chkStayInTray", QStringLiteral("Stay in tray when closing"), 8,
                             144, 177, 17);
    chkFullSearch = checkBox(this, "chkFullSearch", QStringLiteral("Do FullSearch when searching"),
                             8, 168, 209, 17);
    chkUseExplorer =
        checkBox(this, "chkUseExplorer", QStringLiteral("Use a file manager when opening folders"),
                 224, 16, 225, 17);
    Label6 = label(this, "Label6", QStringLiteral("FileManager:"), 200, 44, 81, 17,
                   Qt::AlignRight | Qt::AlignTop);
    // The label's designed right edge lies one pixel inside the edit; keep the colon clear of
    // the edit's frame.
    Label6->setContentsMargins(0, 0, 2, 0);
    txtFileManager = place(new QLineEdit, this, "txtFileManager", 280, 40, 169, 21);
    nameByLabel(Label6, txtFileManager);
    QLabel* dataPathLabel = label(this, "Label3", QStringLiteral("DataPath:"), 208, 68, 65, 17,
                                  Qt::AlignRight | Qt::AlignTop);
    txtDataPath = place(new QLineEdit, this, "txtDataPath", 280, 64, 169, 21);
    nameByLabel(dataPathLabel, txtDataPath);
    butSave = place(new QPushButton(QStringLiteral("&Save")), this, "butSave", 376, 184, 65, 25);
    butSave->setDefault(true);
    butCancel =
        place(new QPushButton(QStringLiteral("&Cancel")), this, "butCancel", 312, 184, 57, 25);
    chkStartInTray =
        checkBox(this, "chkStartInTray", QStringLiteral("Kavro starts in tray"), 8, 192, 161, 17);
    Button1 =
        place(new QPushButton(QStringLiteral("Change font")), this, "Button1", 216, 184, 89, 25);
    chkStartSmall = checkBox(this, "chkStartSmall",
                             QStringLiteral("Kavro starts with small mainform"), 216, 144, 217, 17);

    const QList<QWidget*> tabOrder = {listAvail,     listSelected,   chkCloseForm,   chkStayInTray,
                                      chkFullSearch, chkUseExplorer, txtFileManager, txtDataPath,
                                      butSave,       butCancel,      chkStartInTray, Button1,
                                      chkStartSmall};
    for (int i = 1; i < tabOrder.size(); ++i) setTabOrder(tabOrder[i - 1], tabOrder[i]);

    connect(listAvail, &QListWidget::itemDoubleClicked, this, [this] { listAvailDblClick(); });
    connect(listSelected, &QListWidget::itemDoubleClicked, this,
            [this] { listSelectedDblClick(); });
    // A programmatic change of a check box runs its click reaction, as a user's click does.
    connect(chkUseExplorer, &QCheckBox::toggled, this, [this] { chkUseExplorerClick(); });
    connect(chkStayInTray, &QCheckBox::toggled, this, [this] { chkStayInTrayClick(); });
    connect(chkStartInTray, &QCheckBox::toggled, this, [this] { chkStartInTrayClick(); });
    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
    connect(butSave, &QPushButton::clicked, this, [this] { butSaveClick(); });
    connect(butCancel, &QPushButton::clicked, this, [this] { butCancelClick(); });
}

void TformProp::FormCreate() {
    const AppSettings& s = m_host.appSettings();
    listAvail->clear();
    listSelected->clear();
    for (const DriveEntry& e : m_drives.entries()) {
        const QChar letter = e.letter.toUpper();
        if (letter == QLatin1Char('A') || letter == QLatin1Char('B') || s.Drives.contains(letter))
            continue;
        if (m_drives.driveExists(letter)) addDriveItem(listAvail, letter);
    }
    for (const QChar c : s.Drives) addDriveItem(listSelected, c);

    chkUseExplorer->setChecked(s.UseExplorer);
    chkCloseForm->setChecked(s.CloseFormAfter);
    chkStayInTray->setChecked(s.StayInTray);
    chkStartInTray->setChecked(s.StartInTray);
    chkStartSmall->setChecked(s.StartSmall);
    txtDataPath->setText(s.DataPath);
    txtFileManager->setText(s.FileManager);
    chkFullSearch->setChecked(s.FullSearch);
    chkUseExplorerClick();
    move(s.PropLeftPos, s.PropTopPos);
}

void TformProp::addDriveItem(QListWidget* list, QChar letter) {
    auto* item = new DriveItem(QString(letter) + QLatin1Char(':'));
    if (const auto folder = m_drives.folderFor(letter)) item->setToolTip(displayPath(*folder));
    list->addItem(item);
}

QString TformProp::selectedDrives() const {
    QString drives;
    for (int i = 0; i < listSelected->count(); ++i) {
        const QString text = listSelected->item(i)->text();
        if (!text.isEmpty()) drives += text.at(0);
    }
    return drives;
}

bool TformProp::MadeChange() const {
    const AppSettings& s = m_host.appSettings();
    return selectedDrives() != s.Drives || chkUseExplorer->isChecked() != s.UseExplorer ||
           chkCloseForm->isChecked() != s.CloseFormAfter ||
           chkStayInTray->isChecked() != s.StayInTray ||
           chkStartInTray->isChecked() != s.StartInTray || txtDataPath->text() != s.DataPath ||
           txtFileManager->text() != s.FileManager || chkFullSearch->isChecked() != s.FullSearch ||
           chkStartSmall->isChecked() != s.StartSmall;
}

void TformProp::moveDrive(QListWidget* from, QListWidget* to) {
    const QList<QListWidgetItem*> selected = from->selectedItems();
    if (selected.isEmpty()) return;
    QListWidgetItem* item = selected.first();
    if (!item->text().isEmpty()) addDriveItem(to, item->text().at(0));
    delete item;
    // The view would select the next item in its place; after a move nothing is selected.
    from->clearSelection();
    from->setCurrentItem(nullptr);
    from->repaint();
    to->repaint();
}

bool TformProp::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress || (watched != listAvail && watched != listSelected))
        return QDialog::eventFilter(watched, event);
    const auto* key = static_cast<QKeyEvent*>(event);
    if (key->modifiers() & ~Qt::KeypadModifier) return false;
    if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter && key->key() != Qt::Key_Space)
        return false;
    moveChosenDrive(static_cast<QListWidget*>(watched));
    return true;  // not the default button's Enter, not the view's selection toggle
}

void TformProp::moveChosenDrive(QListWidget* list) {
    // The drive under the keyboard's cursor is the one chosen, selected or not yet.
    if (QListWidgetItem* current = list->currentItem()) current->setSelected(true);
    list == listAvail ? listAvailDblClick() : listSelectedDblClick();
}

void TformProp::listAvailDblClick() { moveDrive(listAvail, listSelected); }

void TformProp::listSelectedDblClick() { moveDrive(listSelected, listAvail); }

void TformProp::chkUseExplorerClick() {
    const bool on = chkUseExplorer->isChecked();
    txtFileManager->setEnabled(on);
    Label6->setEnabled(on);
}

void TformProp::chkStayInTrayClick() {
    if (!chkStayInTray->isChecked()) chkStartInTray->setChecked(false);
}

void TformProp::chkStartInTrayClick() {
    if (chkStartInTray->isChecked()) chkStayInTray->setChecked(true);
}

void TformProp::Button1Click() {
    const QFont chosen = m_host.chooseFont(QFont(m_host.mainFont()), this);
    QFont font = m_host.mainFont();
    font.setFamily(chosen.family());
    int points = chosen.pointSize();
    if (points <= 0) points = qRound(QFontInfo(chosen).pointSizeF());
    if (points > 0) font.setPointSize(points);
    m_host.setMainFont(font);
    setFont(m_host.mainFont());
    writeFont();
}

QFont TformProp::showFontDialog(const QFont& current, QWidget* parent) {
    // A face name the system lacks ("MS Sans Serif", shown through a substitute) is not in the
    // dialog's list, which would then preselect an unrelated face and hand it back on OK. The
    // dialog is shown the face that is really drawn, and a face left as it was keeps its name.
    QFont shown = current;
    const QString drawnFamily = QFontInfo(current).family();
    shown.setFamily(drawnFamily);
    QFontDialog dialog(shown, parent);
    dialog.setObjectName(QStringLiteral("FontDialog1"));
    if (dialog.exec() != QDialog::Accepted) return current;
    QFont chosen = dialog.selectedFont();
    if (chosen.family() == drawnFamily) chosen.setFamily(current.family());
    return chosen;
}

void TformProp::writeFont() {
    const QFont font = m_host.mainFont();
    try {
        SettingsStore store(m_host.iniPath());
        writeChosenFont(store, font.family(), font.pointSize());
    } catch (const StoreError& e) {
        m_host.boxes().reportError(e.text());
    }
}

void TformProp::butCancelClick() {
    if (MadeChange() &&
        m_host.boxes().show(MessageBoxes::Kind::Warning, MessageBoxes::Buttons::YesNo,
                            kLeaveWithoutSaving) != MessageBoxes::Answer::Yes)
        return;
    closeDialog(QDialog::Rejected);
}

void TformProp::butSaveClick() {
    if (!MadeChange() && !m_storeBehind) {
        closeDialog(QDialog::Rejected);
        return;
    }
    AppSettings& s = m_host.appSettings();
    const QString oldDrives = s.Drives;
    s.Drives = selectedDrives();
    if (s.Drives != oldDrives) {
        try {
            rebuildInSight();  // in the DataPath still in force; may drop missing drives
        } catch (const std::exception& e) {
            // The Save ends here. The old letters come back so that the next Save sees the
            // change again and rebuilds, instead of storing drives that were never indexed.
            s.Drives = oldDrives;
            m_host.boxes().reportError(QString::fromStdString(e.what()));
            return;
        }
    }
    s.DataPath = txtDataPath->text();
    s.FileManager = txtFileManager->text();
    s.UseExplorer = chkUseExplorer->isChecked();
    s.CloseFormAfter = chkCloseForm->isChecked();
    s.StayInTray = chkStayInTray->isChecked();
    s.StartInTray = chkStartInTray->isChecked();
    s.StartSmall = chkStartSmall->isChecked();
    s.FullSearch = chkFullSearch->isChecked();
    if (!writeSettings()) return;

    m_host.boxes().show(MessageBoxes::Kind::Information, MessageBoxes::Buttons::Ok, kRestartKavro);
    keepPosition();
    closeDialog(QDialog::Accepted);
    m_host.exitProgram();
}

void TformProp::rebuildInSight() {
    m_host.restoreMainWindow();
    // This dialog stays above the main window; for the rebuild it stands aside so the status box
    // is seen, and it comes back to where the user had it before anything reads its position.
    const QPoint place = pos();
    const QRect screenArea = screen() ? screen()->availableGeometry() : QRect();
    move(placeClearOf(frameGeometry(), m_host.statusBoxArea(), screenArea));
    const auto back = qScopeGuard([this, place] { move(place); });
    m_host.rebuildIndex();
}

QPoint TformProp::placeClearOf(const QRect& frame, const QRect& keep, const QRect& screen) {
    if (!frame.intersects(keep)) return frame.topLeft();
    const int leftInScreen = std::clamp(
        frame.left(), screen.left(), std::max(screen.left(), screen.right() + 1 - frame.width()));
    const int topInScreen = std::clamp(
        frame.top(), screen.top(), std::max(screen.top(), screen.bottom() + 1 - frame.height()));
    const QPoint candidates[] = {
        {leftInScreen, keep.bottom() + 1},
        {leftInScreen, keep.top() - frame.height()},
        {keep.right() + 1, topInScreen},
        {keep.left() - frame.width(), topInScreen},
    };
    for (const QPoint& at : candidates) {
        const QRect moved(at, frame.size());
        if (screen.contains(moved) && !moved.intersects(keep)) return at;
    }
    return frame.topLeft();
}

bool TformProp::writeSettings() {
    const AppSettings& s = m_host.appSettings();
    m_storeBehind = true;
    try {
        SettingsStore store(m_host.iniPath());
        writeSavedProperties(store, s);
    } catch (const StoreError& e) {
        m_host.boxes().reportError(e.text());
        return false;
    }
    m_storeBehind = false;
    return true;
}

void TformProp::keepPosition() {
    AppSettings& s = m_host.appSettings();
    s.PropLeftPos = x();
    s.PropTopPos = y();
}

void TformProp::closeDialog(int result) {
    setResult(result);
    close();  // FormClose runs in closeEvent; hiding ends a modal exec()
}

void TformProp::closeEvent(QCloseEvent* event) {
    // Not QDialog::closeEvent: it would route the close box through reject() and so through
    // the "Leave without saving" question, which the close box skips.
    m_host.clearPropFromTray();
    keepPosition();
    event->accept();
}

void TformProp::showEvent(QShowEvent* event) {
    keepOnScreen(*this);
    QDialog::showEvent(event);
}

void TformProp::reject() { butCancelClick(); }

void TformProp::changeEvent(QEvent* event) {
    // A new font lays the dialog out again, its size with it.
    if (event->type() == QEvent::FontChange)
        setFixedSize(scaledSize(QSize(kDesignWidth - kFrameWidth, kDesignHeight - kFrameHeight),
                                relayout(this)));
    QDialog::changeEvent(event);
}

}  // namespace kavro
