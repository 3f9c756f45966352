#include "window/TrayBinding.h"

#include <QAction>
#include <QCoreApplication>
#include <QMenu>
#include <memory>

#include "components/KavroIcon.h"
#include "components/QtTrayBackend.h"
#include "components/TTrayIcon.h"
#include "window/ControlKit.h"
#include "window/MenuCommands.h"

namespace kavro {

namespace {

constexpr int kHistorySlots = 10;
constexpr int kPermanentSlots = 5;

// A submenu of folders: one item per filled slot, or a disabled "Empty" when none is. Each
// folder is shown as written (shortened in the middle when very long), on whatever host.
void showFolders(QAction* const items[], int count, const QStringList& folders,
                 const TTrayIcon& icon, const QFont& font) {
    bool anyFilled = false;
    for (int n = 1; n <= count; ++n) {
        items[n]->setVisible(false);
        const QString folder = slotText(folders, n);
        if (folder.isEmpty()) continue;
        anyFilled = true;
        items[n]->setText(icon.menuText(shortMenuCaption(folder, font)));
        items[n]->setVisible(true);
        items[n]->setEnabled(true);
    }
    if (!anyFilled) {
        items[1]->setText(QStringLiteral("Empty"));
        items[1]->setVisible(true);
        items[1]->setEnabled(false);
    }
}

QMenu* addSubmenu(QMenu* menu, const QString& name, const QString& caption) {
    auto* submenu = new QMenu(caption, menu);
    submenu->setObjectName(name);
    submenu->menuAction()->setObjectName(name);
    menu->addMenu(submenu);
    return submenu;
}

}  // namespace

TrayBinding::TrayBinding(QWidget& window, MessageBoxes& boxes, MenuCommands& commands,
                         TrayBackend* backend)
    : m_window(window), m_boxes(boxes) {
    QMenu* menu = PopUpMenu4 = newMenu(&window, QStringLiteral("PopUpMenu4"));
    Properties1 = addItem(menu, QStringLiteral("Properties1"), QStringLiteral("P&roperties"));
    QMenu* history = addSubmenu(menu, QStringLiteral("History1"), QStringLiteral("&History"));
    for (int n = 1; n <= kHistorySlots; ++n) {
        hist[n] = addItem(history, QStringLiteral("hist") + QString::number(n), QString());
        commands.bindPosted(hist[n], [this, n] { emit historyChosen(n); });
    }
    QMenu* permanent = addSubmenu(menu, QStringLiteral("PHistory1"), QStringLiteral("&PHistory"));
    for (int n = 1; n <= kPermanentSlots; ++n) {
        phist[n] = addItem(permanent, QStringLiteral("phist") + QString::number(n), QString());
        commands.bindPosted(phist[n], [this, n] { emit permanentChosen(n); });
    }
    Open1 = addItem(menu, QStringLiteral("Open1"), QStringLiteral("&Activate"));
    addSeparator(menu, QStringLiteral("N1"));
    Exit1 = addItem(menu, QStringLiteral("Exit1"), QStringLiteral("E&xit"));

    commands.bindPosted(Properties1, [this] { emit propertiesRequested(); });
    commands.bindPosted(Open1, [this] { emit activateRequested(); });
    commands.bindPosted(Exit1, [this] { emit exitRequested(); });
    connect(menu, &QMenu::aboutToShow, this,
            [this] { runGuarded(m_boxes, [this] { PopUpMenu4Popup(); }); });
    connect(menu, &QMenu::aboutToHide, this, [this] { PopUpMenu4Close(); });

    // No icon while the window is shown; the tooltip is set when the window is created. Without
    // a backend from the services (the program), the component gets the system's tray.
    if (backend)
        TrayIcon1 = new TTrayIcon(backend, &window);
    else
        TrayIcon1 = new TTrayIcon(std::make_unique<QtTrayBackend>(), &window);
    TrayIcon1->setObjectName(QStringLiteral("TrayIcon1"));
    // The tray shows the window's own icon; a window without one gets the program's icon.
    if (window.windowIcon().isNull()) window.setWindowIcon(kavroIcon());
    TrayIcon1->setIcon(window.windowIcon());
    TrayIcon1->setOnDblClick(
        [this](TTrayIcon*) { runGuarded(m_boxes, [this] { TrayIcon1Click(); }); });
    // The tray menu is the icon's own: StatusNotifierItem hosts show it from the item (or ask
    // the program to pop it up), an XEmbed icon pops it up at the cursor on a right click.
    TrayIcon1->setPopupMenu(PopUpMenu4);
    TrayIcon1->setOnAvailabilityChanged([this](bool available) {
        runGuarded(m_boxes, [this, available] { trayAvailabilityChanged(available); });
    });
    showHistory({});
    showPermanent({});
}

// The icon is the window's child and outlives this part by a moment.
TrayBinding::~TrayBinding() {
    TrayIcon1->setOnDblClick(nullptr);
    TrayIcon1->setOnAvailabilityChanged(nullptr);
}

void TrayBinding::setIconShown(bool shown) {
    if (!shown) {
        m_waitingForTray = false;
        // No menu of the icon can be up once it is gone.
        ActivateAllowed = true;
    }
    TrayIcon1->setActive(shown);
    // The first icon settles the kind of host, and with it how the captions are written.
    if (shown) {
        showHistory(m_history);
        showPermanent(m_permanent);
    }
}

void TrayBinding::sendToTray() {
    m_window.hide();
    setIconShown(true);
}

void TrayBinding::waitForTray() { m_waitingForTray = true; }

// A window minimised only for want of a notification area goes there once one appears; the
// icon of a notification area that goes away would be lost, so the window is minimised instead
// and comes back to the tray with the next one.
void TrayBinding::trayAvailabilityChanged(bool available) {
    if (available) {
        if (m_waitingForTray && m_window.isMinimized() && !TrayIcon1->Active()) sendToTray();
    } else if (TrayIcon1->Active()) {
        setIconShown(false);
        m_window.showMinimized();
        waitForTray();
    }
}

void TrayBinding::setToolTip(const QString& text) { TrayIcon1->setToolTip(text); }

void TrayBinding::showHistory(const QStringList& entries) {
    m_history = entries;
    showFolders(hist, kHistorySlots, entries, *TrayIcon1, PopUpMenu4->font());
}

void TrayBinding::showPermanent(const QStringList& permanent) {
    m_permanent = permanent;
    showFolders(phist, kPermanentSlots, permanent, *TrayIcon1, PopUpMenu4->font());
}

void TrayBinding::TrayIcon1Click() { emit activateRequested(); }

void TrayBinding::PopUpMenu4Popup() {
    // A StatusNotifierItem host draws the menu itself: the program does not become active, and
    // the host asks for the menu in a bus call that must not run the event loop. Such a host
    // need not report the menu closed (Xfce's panel never does), so nothing may wait for that.
    if (TrayIcon1->hostDrawsMenu()) return;
    ActivateAllowed = false;
    // Showing the menu makes the program the active application; that activation arrives with
    // the pending events and must find ActivateAllowed false. A chosen command runs after the
    // menu has closed, with ActivateAllowed true again.
    QCoreApplication::processEvents();
}

void TrayBinding::PopUpMenu4Close() { ActivateAllowed = true; }

}  // namespace kavro
