#include "window/TrayBinding.h"

#include <QAction>
#include <QCoreApplication>
#include <QMenu>
#include <memory>

#include "components/KavroIcon.h"
#include "components/PathDisplay.h"
#include "components/QtTrayBackend.h"
#include "components/TTrayIcon.h"
#include "window/ControlKit.h"
#include "window/HistoryMenus.h"
#include "window/MenuCommands.h"
#include "window/TformKavro.h"

namespace kavro {

namespace {

constexpr int kHistorySlots = 10;
constexpr int kPermanentSlots = 5;

// A submenu of folders: one item per filled slot, or a disabled "Empty" when none is.
void showFolders(QAction* const items[], int count, const QStringList& folders) {
    bool anyFilled = false;
    for (int n = 1; n <= count; ++n) {
        items[n]->setVisible(false);
        const QString folder = slotText(folders, n);
        if (folder.isEmpty()) continue;
        anyFilled = true;
        items[n]->setText(displayPath(folder));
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

TrayBinding::TrayBinding(TformKavro& form) : m_form(form) {
    MenuCommands& commands = form.menuCommands();
    QMenu* menu = PopUpMenu4 = newMenu(&form, QStringLiteral("PopUpMenu4"));
    Properties1 = addItem(menu, QStringLiteral("Properties1"), QStringLiteral("P&roperties"));
    QMenu* history = addSubmenu(menu, QStringLiteral("History1"), QStringLiteral("&History"));
    for (int n = 1; n <= kHistorySlots; ++n) {
        hist[n] = addItem(history, QStringLiteral("hist") + QString::number(n), QString());
        commands.bindPosted(hist[n], [this, n] { m_form.historyMenus().popupClick(n); });
    }
    QMenu* permanent = addSubmenu(menu, QStringLiteral("PHistory1"), QStringLiteral("&PHistory"));
    for (int n = 1; n <= kPermanentSlots; ++n) {
        phist[n] = addItem(permanent, QStringLiteral("phist") + QString::number(n), QString());
        commands.bindPosted(phist[n], [this, n] { m_form.historyMenus().ppopupClick(n); });
    }
    showHistory({});
    showPermanent({});
    Open1 = addItem(menu, QStringLiteral("Open1"), QStringLiteral("&Activate"));
    addSeparator(menu, QStringLiteral("N1"));
    Exit1 = addItem(menu, QStringLiteral("Exit1"), QStringLiteral("E&xit"));

    commands.bindPosted(Properties1, [this] { m_form.Properties1Click(); });
    commands.bindPosted(Open1, [this] { Open1Click(); });
    commands.bindPosted(Exit1, [this] { m_form.Exit1Click(); });
    connect(menu, &QMenu::aboutToShow, this,
            [this] { m_form.guarded([this] { PopUpMenu4Popup(); }); });
    connect(menu, &QMenu::aboutToHide, this, [this] { PopUpMenu4Close(); });

    // No icon while the window is shown; the tooltip is set when the window is created. Without
    // a backend from the services (the program), the component gets the system's tray.
    if (TrayBackend* backend = form.services().trayBackend)
        TrayIcon1 = new TTrayIcon(backend, &form);
    else
        TrayIcon1 = new TTrayIcon(std::make_unique<QtTrayBackend>(), &form);
    TrayIcon1->setObjectName(QStringLiteral("TrayIcon1"));
    // The tray shows the window's own icon; a window without one gets the program's icon.
    if (form.windowIcon().isNull()) form.setWindowIcon(kavroIcon());
    TrayIcon1->setIcon(form.windowIcon());
    TrayIcon1->setOnDblClick([this](TTrayIcon*) { m_form.guarded([this] { TrayIcon1Click(); }); });
    // The tray menu is the icon's own: StatusNotifierItem hosts show it from the item (they
    // never ask the program to), an XEmbed icon pops it up at the cursor on a right click.
    TrayIcon1->setPopupMenu(PopUpMenu4);
}

// The icon is the window's child and outlives this part by a moment.
TrayBinding::~TrayBinding() { TrayIcon1->setOnDblClick(nullptr); }

void TrayBinding::setIconShown(bool shown) { TrayIcon1->setActive(shown); }

void TrayBinding::setToolTip(const QString& text) { TrayIcon1->setToolTip(text); }

void TrayBinding::showHistory(const QStringList& entries) {
    showFolders(hist, kHistorySlots, entries);
}

void TrayBinding::showPermanent(const QStringList& permanent) {
    showFolders(phist, kPermanentSlots, permanent);
}

void TrayBinding::TrayIcon1Click() { m_form.AppActivate(); }

void TrayBinding::PopUpMenu4Popup() {
    ActivateAllowed = false;
    // Showing the menu makes the program the active application; that activation arrives with
    // the pending events and must find ActivateAllowed false. A chosen command runs after the
    // menu has closed, with ActivateAllowed true again.
    QCoreApplication::processEvents();
}

void TrayBinding::PopUpMenu4Close() { ActivateAllowed = true; }

void TrayBinding::Open1Click() { m_form.AppActivate(); }

}  // namespace kavro
