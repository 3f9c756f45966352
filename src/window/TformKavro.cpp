// The main window: its controls, the parts it is made of, geometry, events and the seams to the
// services.
#include "window/TformKavro.h"

#include <QAccessibleWidget>
#include <QApplication>
#include <QCloseEvent>
#include <QFrame>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>
#include <exception>
#include <new>

#include "components/Accessible.h"
#include "components/KavroIcon.h"
#include "components/LayoutScale.h"
#include "components/MessageBoxes.h"
#include "index/IndexError.h"
#include "platform/DriveTable.h"
#include "prop/TformProp.h"
#include "settings/SettingsStore.h"
#include "window/AppInfo.h"
#include "window/ControlKit.h"
#include "window/FolderOpener.h"
#include "window/HistoryMenus.h"
#include "window/IndexRunner.h"
#include "window/MGroups.h"
#include "window/MenuCommands.h"
#include "window/PButtons.h"
#include "window/ResultListMenu.h"
#include "window/SButtons.h"
#include "window/SearchPanel.h"
#include "window/TformAbout.h"
#include "window/TrayBinding.h"

namespace kavro {

namespace {

const DriveTable& emptyDriveTable() {
    static const DriveTable table;
    return table;
}

// To screen readers the main window is a frame (as a plain widget it would pass for a filler)
// and its divider a separator (not a nameless frame); the other roles are Qt's own.
QAccessibleInterface* mainWindowRoles(const QString& className, QObject* object) {
    if (className == QLatin1String(TformKavro::staticMetaObject.className()))
        return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::Window);
    if (className == QLatin1String("QFrame") && object->objectName() == QLatin1String("Panel1"))
        return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::Separator);
    return nullptr;
}

}  // namespace

TformKavro::TformKavro(const KavroServices& services, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                          Qt::WindowSystemMenuHint | Qt::MSWindowsFixedSizeDialogHint),
      m_services(services) {
    setObjectName(QStringLiteral("formKavro"));
    setWindowTitle(QLatin1Char(' ') + kApplicationTitle);
    setAttribute(Qt::WA_QuitOnClose, false);  // the close handling decides when the program ends
    setFont(QFont(QStringLiteral("MS Sans Serif"), 8));
    // The controls stand at fixed places that do not mirror; in a right-to-left session the
    // window keeps its designed order as a whole rather than flipping its texts alone.
    setLayoutDirection(Qt::LeftToRight);
    static const bool roleInstalled = (QAccessible::installFactory(mainWindowRoles), true);
    Q_UNUSED(roleInstalled);
    move(DesignLeft, DesignTop);
    setOuterSize(LargeWidth, ExpandedHeight);
    setWindowIcon(kavroIcon());
    // The parts; a part may use those made before it as it binds its menus.
    m_menuCommands = std::make_unique<MenuCommands>(*this);
    m_opener = std::make_unique<FolderOpener>(*this);
    m_searchPanel = std::make_unique<SearchPanel>(*this);
    m_pButtons = std::make_unique<PButtons>(*this);
    m_mGroups = std::make_unique<MGroups>(*this);
    m_sButtons = std::make_unique<SButtons>(*this);
    m_historyMenus = std::make_unique<HistoryMenus>(*this);
    m_resultListMenu = std::make_unique<ResultListMenu>(*this);
    m_tray = std::make_unique<TrayBinding>(*this);
    setupControls();
    m_indexRunner = std::make_unique<IndexRunner>(*this);
    arrangeControls();
    qApp->installEventFilter(this);

    guarded([this] { FormCreate(); });

    m_about = new TformAbout(driveTable(), this);
    m_about->setFont(font());
    Timer2->start();
}

// The parts go first, while the controls they point to still stand; their connections end
// with them.
TformKavro::~TformKavro() { qApp->removeEventFilter(this); }

void TformKavro::arrangeControls() {
    // Controls that touch at their edges overlap in this order, the later on top; the status
    // box lies over the left column.
    const char* stacking[] = {
        "chkFullSearch",   "butP1",     "butP2",     "butP3",      "butP4",     "butP5",
        "butM6",           "butM7",     "butS8",     "butS9",      "butS0",     "Label1",
        "txtSearchString", "butSearch", "butCancel", "butRebuild", "butSelect", "Label2",
        "lbFolders",       "Panel1",    "butAbout",  "butProp",    "Button6",   "Button7",
        "butClearHistory", "butClose",  "GroupBox1"};
    for (const char* name : stacking)
        if (QWidget* widget = findChild<QWidget*>(QLatin1String(name))) widget->raise();

    // Tab order: the search row first, then the list and its buttons, the rest in reading order.
    const char* order[] = {"txtSearchString", "butSearch", "butCancel",    "lbFolders", "butSelect",
                           "butRebuild",      "butP1",     "butP2",        "butP3",     "butP4",
                           "butP5",           "butM6",     "butM7",        "butS8",     "butS9",
                           "butS0",           "butAbout",  "butProp",      "Button6",   "Button7",
                           "butClearHistory", "butClose",  "chkFullSearch"};
    QWidget* previous = nullptr;
    for (const char* name : order) {
        QWidget* widget = findChild<QWidget*>(QLatin1String(name));
        if (previous && widget) setTabOrder(previous, widget);
        previous = widget;
    }

    // The P buttons' designed hint says nothing to a listener until a folder is bound.
    for (const char* name : {"butP1", "butP2", "butP3", "butP4", "butP5"})
        if (QWidget* button = findChild<QWidget*>(QLatin1String(name)))
            quietPlaceholderHint(button);
}

void TformKavro::setupControls() {
    Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    placeControl(Panel1, QRect(258, 8, 4, 73));
    Panel1->setFrameShape(QFrame::VLine);
    Panel1->setFrameShadow(QFrame::Sunken);
    Panel1->setAttribute(Qt::WA_NoMousePropagation);  // clicks on it are not the window's

    butAbout = makeButton(this, "butAbout", QStringLiteral("&About"), QRect(272, 8, 73, 17));
    butProp = makeButton(this, "butProp", QStringLiteral("Pr&operties"), QRect(272, 32, 73, 17),
                         QStringLiteral("Goto properties"));
    butProp->setEnabled(false);  // until a Properties dialog is attached
    butClose = makeButton(this, "butClose", QStringLiteral("E&xit"), QRect(432, 32, 81, 17),
                          QStringLiteral("Terminate Kavro"));

    Timer2 = new QTimer(this);
    Timer2->setObjectName(QStringLiteral("Timer2"));
    Timer2->setInterval(400);
    Timer2->setSingleShot(true);

    auto guardedHandler = [this](void (TformKavro::*handler)()) {
        return [this, handler] { guarded([this, handler] { (this->*handler)(); }); };
    };
    connect(butAbout, &QPushButton::clicked, this, guardedHandler(&TformKavro::butAboutClick));
    connect(butProp, &QPushButton::clicked, this, guardedHandler(&TformKavro::butPropClick));
    connect(butClose, &QPushButton::clicked, this, guardedHandler(&TformKavro::butCloseClick));
    connect(Timer2, &QTimer::timeout, this, guardedHandler(&TformKavro::Timer2Timer));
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

void TformKavro::setOuterSize(int width, int height) {
    m_designOuter = QSize(width, height);
    setFixedSize(scaledSize(QSize(width - FrameWidth, height - FrameHeight), windowScale(this)));
}

void TformKavro::changeEvent(QEvent* event) {
    if (event->type() == QEvent::FontChange) {
        relayout(this);
        if (m_designOuter.isValid()) setOuterSize(m_designOuter.width(), m_designOuter.height());
    }
    QWidget::changeEvent(event);
}

// --- events

void TformKavro::closeEvent(QCloseEvent* event) {
    // A build holds the window until it ends; a close request from the window manager then
    // waits for the next one.
    if (m_indexRunner->building()) {
        event->ignore();
        return;
    }
    // FormCloseQuery accepts every request; FormClose decides between the tray and the end.
    if (appSettings.StayInTray && !ExitRequested) {
        // Without a notification area a hidden window could never be brought back (and a second
        // start ends at once), so the window then stays in the task bar, minimised.
        if (m_services.trayAvailable && !m_services.trayAvailable()) {
            showMinimized();
            m_tray->waitForTray();
        } else {
            m_tray->sendToTray();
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
    if (!m_searchPanel->previewKey(this, event)) QWidget::keyPressEvent(event);
}

bool TformKavro::eventFilter(QObject* watched, QEvent* event) {
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget || widget == this || widget->window() != this) return false;
    switch (event->type()) {
        case QEvent::KeyPress:
            return m_searchPanel->previewKey(watched, static_cast<QKeyEvent*>(event));
        case QEvent::FocusIn:
            m_searchPanel->focusEntered(watched);
            return false;
        default:
            return false;
    }
}

}  // namespace kavro
