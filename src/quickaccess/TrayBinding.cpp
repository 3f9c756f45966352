// The main window's tray icon and the tray menu PopUpMenu4.
#include <QAction>
#include <QCoreApplication>
#include <QMenu>
#include <memory>

#include "components/KavroIcon.h"
#include "components/QtTrayBackend.h"
#include "components/TTrayIcon.h"
#include "quickaccess/MenuCommands.h"
#include "quickaccess/QuickAccessParts.h"
#include "window/TformKavro.h"

namespace kavro {

void buildTrayMenu(TformKavro& w) {
    MenuCommands& commands = MenuCommands::of(w);
    QMenu* menu = w.PopUpMenu4 = newMenu(w, QStringLiteral("PopUpMenu4"));

    w.Properties1 = addItem(menu, QStringLiteral("Properties1"), QStringLiteral("P&roperties"));

    auto* history = new QMenu(QStringLiteral("&History"), menu);
    history->setObjectName(QStringLiteral("History1"));
    history->menuAction()->setObjectName(QStringLiteral("History1"));
    menu->addMenu(history);
    for (int n = 1; n <= 10; ++n) {
        w.hist[n] = addItem(history, QStringLiteral("hist") + QString::number(n), QString());
        w.hist[n]->setVisible(false);
        commands.bindPosted(w.hist[n], [&w, n] { w.popupClick(n); });
    }
    w.hist[1]->setText(QStringLiteral("Empty"));
    w.hist[1]->setEnabled(false);
    w.hist[1]->setVisible(true);

    auto* permanent = new QMenu(QStringLiteral("&PHistory"), menu);
    permanent->setObjectName(QStringLiteral("PHistory1"));
    permanent->menuAction()->setObjectName(QStringLiteral("PHistory1"));
    menu->addMenu(permanent);
    for (int n = 1; n <= 5; ++n) {
        w.phist[n] = addItem(permanent, QStringLiteral("phist") + QString::number(n), QString());
        w.phist[n]->setVisible(false);
        commands.bindPosted(w.phist[n], [&w, n] { w.ppopupClick(n); });
    }
    w.phist[1]->setText(QStringLiteral("Empty"));
    w.phist[1]->setEnabled(false);
    w.phist[1]->setVisible(true);

    w.Open1 = addItem(menu, QStringLiteral("Open1"), QStringLiteral("&Activate"));
    addSeparator(menu, QStringLiteral("N1"));
    w.Exit1 = addItem(menu, QStringLiteral("Exit1"), QStringLiteral("E&xit"));

    commands.bindPosted(w.Properties1, [&w] { w.Properties1Click(); });
    commands.bindPosted(w.Open1, [&w] { w.Open1Click(); });
    commands.bindPosted(w.Exit1, [&w] { w.Exit1Click(); });
    QObject::connect(menu, &QMenu::aboutToShow, &w,
                     [&w] { w.guarded([&w] { w.PopUpMenu4Popup(); }); });
    QObject::connect(menu, &QMenu::aboutToHide, &w, [&w] { w.PopUpMenu4Close(); });
}

void TformKavro::setupTray() {
    // No icon while the window is shown; the tooltip is set when the window is created. Without
    // a backend from the services (the program), the component gets the system's tray.
    if (services().trayBackend)
        TrayIcon1 = new TTrayIcon(services().trayBackend, this);
    else
        TrayIcon1 = new TTrayIcon(std::make_unique<QtTrayBackend>(), this);
    TrayIcon1->setObjectName(QStringLiteral("TrayIcon1"));
    // The tray shows the window's own icon; a window without one gets the program's icon.
    if (windowIcon().isNull()) setWindowIcon(kavroIcon());
    TrayIcon1->setIcon(windowIcon());
    TrayIcon1->OnDblClick = [this](TTrayIcon*) { guarded([this] { TrayIcon1Click(); }); };
    // The tray menu is the icon's own: StatusNotifierItem hosts show it from the item (they
    // never ask the program to), an XEmbed icon pops it up at the cursor on a right click.
    TrayIcon1->setPopupMenu(PopUpMenu4);
}

void TformKavro::TrayIcon1Click() { AppActivate(); }

void TformKavro::PopUpMenu4Popup() {
    ActivateAllowed = false;
    // Showing the menu makes the program the active application; that activation arrives with
    // the pending events and must find ActivateAllowed false. A chosen command runs after the
    // menu has closed, with ActivateAllowed true again.
    QCoreApplication::processEvents();
}

void TformKavro::PopUpMenu4Close() { ActivateAllowed = true; }

void TformKavro::Open1Click() { AppActivate(); }

}  // namespace kavro
