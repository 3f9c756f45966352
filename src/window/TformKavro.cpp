// The main window: its controls, geometry, key preview and the seams to the services.
#include "window/TformKavro.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFontInfo>
#include <QFrame>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <exception>
#include <new>

#include "components/KavroIcon.h"
#include "components/TTrayIcon.h"
#include "index/IndexError.h"
#include "platform/DriveTable.h"
#include "settings/SettingsStore.h"
#include "settings/TformProp.h"
#include "window/AppInfo.h"
#include "window/FolderListItem.h"
#include "window/LowerCaseValidator.h"
#include "window/MessageBoxes.h"
#include "window/TformAbout.h"

namespace kavro {

namespace {

const DriveTable& emptyDriveTable() {
    static const DriveTable table;
    return table;
}

// Rows of the result list are 13 pixels apart at the designed 11-pixel font, whatever line
// spacing the face that stands in for it has, and grow in proportion with a larger font.
constexpr int kItemHeight = 13;
constexpr int kDesignFontPixels = 11;

class FolderRowDelegate final : public QStyledItemDelegate {
  public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        const int pixels = QFontInfo(option.font).pixelSize();
        size.setHeight(std::max(
            kItemHeight, (pixels * kItemHeight + kDesignFontPixels - 1) / kDesignFontPixels));
        return size;
    }
};

QPushButton* makeButton(QWidget* parent, const char* name, const QString& caption,
                        const QRect& place, const QString& hint = {}) {
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setGeometry(place);
    // A focused button answers Enter itself; the window presses the default button otherwise.
    button->setAutoDefault(true);
    if (!hint.isEmpty()) button->setToolTip(hint);
    return button;
}

}  // namespace

TformKavro::TformKavro(const KavroServices& services, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                          Qt::WindowSystemMenuHint | Qt::MSWindowsFixedSizeDialogHint),
      m_services(services) {
    HistoryEntries = QStringList(10);
    PHistoryEntries = QStringList(5);
    SbuttonEntries = QStringList(3);
    setObjectName(QStringLiteral("formKavro"));
    setWindowTitle(QLatin1Char(' ') + kApplicationTitle);
    setAttribute(Qt::WA_QuitOnClose, false);  // the close handling decides when the program ends
    setFont(QFont(QStringLiteral("MS Sans Serif"), 8));
    move(DesignLeft, DesignTop);
    setOuterSize(LargeWidth, ExpandedHeight);
    setWindowIcon(kavroIcon());
    setupControls();
    setupQuickAccess();
    setupTray();
    connectHandlers();
    setDefaultButton(butSearch);
    qApp->installEventFilter(this);

    guarded([this] { FormCreate(); });

    m_about = new TformAbout(driveTable(), this);
    m_about->setFont(font());
    Timer2->start();
}

TformKavro::~TformKavro() = default;

void TformKavro::setupControls() {
    chkFullSearch = new QCheckBox(QStringLiteral("full search"), this);
    chkFullSearch->setObjectName(QStringLiteral("chkFullSearch"));
    chkFullSearch->setGeometry(16, 8, 81, 17);
    chkFullSearch->setToolTip(QStringLiteral("FullSearch/popup=History"));

    const char* pNames[] = {"butP1", "butP2", "butP3", "butP4", "butP5"};
    QPushButton** pButtons[] = {&butP1, &butP2, &butP3, &butP4, &butP5};
    for (int i = 0; i < 5; ++i) {
        const QString hint =
            i == 4 ? QStringLiteral("Dette er også et hint") : QStringLiteral("Dette er et hint");
        *pButtons[i] = makeButton(this, pNames[i], QStringLiteral("P&%1").arg(i + 1),
                                  QRect(96 + 32 * i, 8, 25, 17), hint);
        (*pButtons[i])->setEnabled(false);
    }
    butM6 = makeButton(this, "butM6", QStringLiteral("M&6"), QRect(96, 32, 25, 17));
    butM7 = makeButton(this, "butM7", QStringLiteral("M&7"), QRect(128, 32, 25, 17));
    butS8 = makeButton(this, "butS8", QStringLiteral("S&8"), QRect(160, 32, 25, 17));
    butS9 = makeButton(this, "butS9", QStringLiteral("S&9"), QRect(192, 32, 25, 17));
    butS0 = makeButton(this, "butS0", QStringLiteral("S&0"), QRect(224, 32, 25, 17));
    for (QPushButton* b : {butM6, butM7, butS8, butS9, butS0}) b->setEnabled(false);

    Label1 = new QLabel(QStringLiteral("searchstring:"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setGeometry(16, 40, 81, 17);

    txtSearchString = new QLineEdit(this);
    txtSearchString->setObjectName(QStringLiteral("txtSearchString"));
    txtSearchString->setGeometry(16, 56, 121, 21);
    txtSearchString->setToolTip(QStringLiteral("SearchString"));
    txtSearchString->setValidator(new LowerCaseValidator(txtSearchString));

    butSearch = makeButton(this, "butSearch", QStringLiteral("&Search"), QRect(144, 56, 57, 25));
    butCancel = makeButton(this, "butCancel", QStringLiteral("&Close"), QRect(208, 56, 41, 25));
    butRebuild = makeButton(this, "butRebuild", QStringLiteral("&Rebuild"), QRect(272, 56, 73, 25),
                            QStringLiteral("Rebuild datastructure"));
    butSelect = makeButton(this, "butSelect", QStringLiteral("&Select"), QRect(352, 56, 73, 25),
                           QStringLiteral("Select folder"));

    Label2 = new QLabel(QStringLiteral("xxx folders found"), this);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->setGeometry(24, 80, 129, 13);
    Label2->hide();

    lbFolders = new QListWidget(this);
    lbFolders->setObjectName(QStringLiteral("lbFolders"));
    lbFolders->setGeometry(16, 96, 497, 137);
    lbFolders->setSelectionMode(QAbstractItemView::ExtendedSelection);
    lbFolders->setSortingEnabled(true);
    lbFolders->setUniformItemSizes(true);
    lbFolders->setItemDelegate(new FolderRowDelegate(lbFolders));
    lbFolders->hide();

    Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setGeometry(258, 8, 4, 73);
    Panel1->setFrameShape(QFrame::VLine);
    Panel1->setFrameShadow(QFrame::Sunken);

    butAbout = makeButton(this, "butAbout", QStringLiteral("&About"), QRect(272, 8, 73, 17));
    butProp = makeButton(this, "butProp", QStringLiteral("Pr&operties"), QRect(272, 32, 73, 17),
                         QStringLiteral("Goto properties"));
    butProp->setEnabled(false);  // until a Properties dialog is attached
    Button6 = makeButton(this, "Button6", QStringLiteral("&History"), QRect(352, 8, 73, 17),
                         QStringLiteral("Show History"));
    Button7 = makeButton(this, "Button7", QStringLiteral("&PHistory"), QRect(352, 32, 73, 17),
                         QStringLiteral("Show PHistory"));
    butClearHistory =
        makeButton(this, "butClearHistory", QStringLiteral("Clear History"), QRect(432, 8, 81, 17));
    butClose = makeButton(this, "butClose", QStringLiteral("E&xit"), QRect(432, 32, 81, 17),
                          QStringLiteral("Terminate Kavro"));

    // The status box lies over the left column while a build runs.
    GroupBox1 = new QGroupBox(QStringLiteral(" Status "), this);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    GroupBox1->setGeometry(8, 8, 257, 73);
    GroupBox1->setAutoFillBackground(true);  // covers the controls below it
    Label3 = new QLabel(QStringLiteral("Now building structure for drive: "), GroupBox1);
    Label3->setObjectName(QStringLiteral("Label3"));
    Label3->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    Label4 = new QLabel(GroupBox1);
    Label4->setObjectName(QStringLiteral("Label4"));
    Label4->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    Label5 = new QLabel(GroupBox1);
    Label5->setObjectName(QStringLiteral("Label5"));
    Label5->setTextFormat(Qt::PlainText);
    // The labels stand in the box's frame below its title, wherever the style puts the title
    // (this style draws it above the frame, not across its top line), 8 pixels from the box's
    // sides as designed.
    auto* statusRows = new QVBoxLayout(GroupBox1);
    const int side = std::max(0, 8 - GroupBox1->contentsRect().left());
    statusRows->setContentsMargins(side, 0, side, 0);
    statusRows->setSpacing(3);
    for (QLabel* label : {Label3, Label4, Label5}) {
        label->setMinimumHeight(13);  // the designed height, also while a label is empty
        statusRows->addWidget(label);
    }
    statusRows->addStretch();
    for (QLabel* label : {Label1, Label2, Label4}) label->setTextFormat(Qt::PlainText);
    GroupBox1->hide();
    GroupBox1->raise();

    // Clicks on labels and the divider belong to them, not to the window's background.
    for (QWidget* w : std::initializer_list<QWidget*>{Label1, Label2, GroupBox1, Panel1})
        w->setAttribute(Qt::WA_NoMousePropagation);

    // Tab order: the search row first, then the list and its buttons, the rest in reading order.
    QWidget* order[] = {txtSearchString, butSearch, butCancel,    lbFolders, butSelect,
                        butRebuild,      butP1,     butP2,        butP3,     butP4,
                        butP5,           butM6,     butM7,        butS8,     butS9,
                        butS0,           butAbout,  butProp,      Button6,   Button7,
                        butClearHistory, butClose,  chkFullSearch};
    for (std::size_t i = 1; i < std::size(order); ++i) setTabOrder(order[i - 1], order[i]);

    Timer2 = new QTimer(this);
    Timer2->setObjectName(QStringLiteral("Timer2"));
    Timer2->setInterval(400);
    Timer2->setSingleShot(true);
}

void TformKavro::connectHandlers() {
    connect(butSearch, &QPushButton::clicked, this,
            [this] { guarded([this] { butSearchClick(); }); });
    connect(butCancel, &QPushButton::clicked, this,
            [this] { guarded([this] { butCancelClick(); }); });
    connect(butRebuild, &QPushButton::clicked, this,
            [this] { guarded([this] { butRebuildClick(); }); });
    connect(butSelect, &QPushButton::clicked, this,
            [this] { guarded([this] { butSelectClick(); }); });
    connect(butAbout, &QPushButton::clicked, this,
            [this] { guarded([this] { butAboutClick(); }); });
    connect(butProp, &QPushButton::clicked, this, [this] { guarded([this] { butPropClick(); }); });
    connect(butClose, &QPushButton::clicked, this,
            [this] { guarded([this] { butCloseClick(); }); });
    connect(lbFolders, &QListWidget::itemDoubleClicked, this,
            [this] { guarded([this] { lbFoldersDblClick(); }); });
    connect(Timer2, &QTimer::timeout, this, [this] { guarded([this] { Timer2Timer(); }); });
}

const DriveTable& TformKavro::driveTable() const {
    return m_services.drives ? *m_services.drives : emptyDriveTable();
}

MessageBoxes& TformKavro::boxes() const { return *m_services.boxes; }

QString TformKavro::iniPath() const {
    return m_services.iniPath.isEmpty() ? SettingsStore::defaultIniPath() : m_services.iniPath;
}

QString TformKavro::indexFilePath() const {
    const std::optional<QString> native =
        NativePath(appSettings.DataPath + QStringLiteral("Kavro.dat"), driveTable());
    return native ? *native : QString();
}

void TformKavro::setPropDialog(TformProp* dialog) {
    m_prop = dialog;
    // A window of this one (its transient): window managers keep it with this window and tiling
    // compositors float it.
    if (dialog) dialog->setParent(this, dialog->windowFlags());
    butProp->setEnabled(dialog != nullptr);
}

void TformKavro::guarded(const std::function<void()>& operation) {
    try {
        operation();
    } catch (const StoreError& e) {
        boxes().reportError(e.text());
    } catch (const IndexError& e) {
        boxes().reportError(QString::fromStdString(e.what()));
    } catch (const std::bad_alloc&) {
        boxes().reportError(QStringLiteral("Out of memory"));
    } catch (const std::exception& e) {
        // Anything else would end the program from inside the event loop.
        boxes().reportError(QString::fromLocal8Bit(e.what()));
    }
}

// --- geometry

int TformKavro::outerWidth() const { return width() + FrameWidth; }
int TformKavro::outerHeight() const { return height() + FrameHeight; }

void TformKavro::setOuterSize(int width, int height) {
    setFixedSize(width - FrameWidth, height - FrameHeight);
}

void TformKavro::showEmptyList() {
    setOuterSize(LargeWidth, ExpandedHeight);
    lbFolders->show();
    lbFolders->clear();
    Label2->show();
}

void TformKavro::addFolderItem(const QString& path) {
    lbFolders->addItem(new FolderListItem(path));
}

QPushButton* TformKavro::pButton(int n) const {
    QPushButton* const buttons[] = {butP1, butP2, butP3, butP4, butP5};
    return n >= 1 && n <= 5 ? buttons[n - 1] : nullptr;
}

QPushButton* TformKavro::sButton(int k) const {
    QPushButton* const buttons[] = {butS8, butS9, butS0};
    return k >= 1 && k <= 3 ? buttons[k - 1] : nullptr;
}

QPushButton* TformKavro::mButton(int g) const { return g == 1 ? butM6 : g == 2 ? butM7 : nullptr; }

void TformKavro::showPopup(QMenu* menu, QPoint screenPos) {
    if (m_services.popupMenu)
        m_services.popupMenu(menu, screenPos);
    else
        menu->exec(screenPos);
}

// --- events

void TformKavro::closeEvent(QCloseEvent* event) {
    // A build holds the window until it ends; a close request from the window manager then
    // waits for the next one.
    if (m_building) {
        event->ignore();
        return;
    }
    // FormCloseQuery accepts every request; FormClose decides between the tray and the end.
    if (appSettings.StayInTray && !ExitRequested) {
        // Without a notification area a hidden window could never be brought back (and a second
        // start ends at once), so the window then stays in the task bar, minimised.
        if (m_services.trayAvailable && !m_services.trayAvailable()) {
            showMinimized();
        } else {
            hide();
            if (TrayIcon1) TrayIcon1->setActive(true);
        }
        event->ignore();
        return;
    }
    guarded([this] { writePositions(); });
    event->accept();
    m_ended = true;
    emit programEnded();
}

void TformKavro::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) guarded([this] { FormClick(); });
    QWidget::mousePressEvent(event);
}

void TformKavro::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) FormDblClick();
    QWidget::mouseDoubleClickEvent(event);
}

void TformKavro::keyPressEvent(QKeyEvent* event) {
    if (!previewKey(this, event)) QWidget::keyPressEvent(event);
}

bool TformKavro::eventFilter(QObject* watched, QEvent* event) {
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget || widget == this || widget->window() != this) return false;
    switch (event->type()) {
        case QEvent::KeyPress:
            return previewKey(watched, static_cast<QKeyEvent*>(event));
        case QEvent::FocusIn:
            if (watched == txtSearchString) txtSearchStringEnter();
            if (watched == lbFolders) lbFoldersEnter();
            return false;
        default:
            return false;
    }
}

bool TformKavro::previewKey(QObject* receiver, QKeyEvent* event) {
    const int key = event->key();
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
    if (enter && mods == Qt::ControlModifier) {
        guarded([this, event] { FormKeyDown(event); });
        return true;
    }
    if (key == Qt::Key_Escape) {
        // FormKeyPress: the window sees Esc first and swallows it, so one request is made.
        guarded([this] { TryClosingApp(); });
        return true;
    }
    if (enter && mods == Qt::NoModifier) {
        // A focused push button presses itself; elsewhere Enter presses the default button.
        if (qobject_cast<QPushButton*>(receiver)) return false;
        if (QPushButton* button = defaultButton(); button && button->isEnabled()) {
            button->click();
            return true;
        }
        return false;
    }
    if (receiver == lbFolders && key == Qt::Key_Delete && mods == Qt::NoModifier) {
        // lbFoldersKeyDown
        guarded([this] { DeleteMarked(); });
        return true;
    }
    return false;
}

// The window keeps its own record of the default button: Qt clears the default mark of an
// auto-default button when it loses the focus outside a dialog.
void TformKavro::setDefaultButton(QPushButton* button) {
    m_defaultButton = button;
    for (QPushButton* b : {butSearch, butSelect}) b->setDefault(b == button);
}

QPushButton* TformKavro::defaultButton() const { return m_defaultButton; }

void TformKavro::txtSearchStringEnter() {
    setDefaultButton(butSearch);
    txtSearchString->selectAll();
}

void TformKavro::lbFoldersEnter() { setDefaultButton(butSelect); }

}  // namespace kavro
