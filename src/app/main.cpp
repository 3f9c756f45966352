// Kavro: finds folders by part of their name.
#include <QApplication>
#include <QSystemTrayIcon>

#include "components/KavroIcon.h"
#include "components/QtTrayBackend.h"
#include "components/TOneInstance.h"
#include "platform/DataFolder.h"
#include "platform/DriveTable.h"
#include "platform/Launcher.h"
#include "settings/TformProp.h"
#include "window/AppInfo.h"
#include "window/MainPropHost.h"
#include "window/MessageBoxes.h"
#include "window/TformKavro.h"

int main(int argc, char* argv[]) {
    // The windows are laid out in pixels and are not scaled to the screen's resolution.
    if (qEnvironmentVariableIsEmpty("QT_ENABLE_HIGHDPI_SCALING"))
        qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
    kavro::provideRuntimeDirectory();
    QApplication app(argc, argv);
    // A second copy ends here, before it has read anything.
    kavro::TOneInstance OneInstance1;
    if (!OneInstance1.CheckSingleInstance()) return 0;

    QApplication::setApplicationName(QStringLiteral("Kavro"));
    QApplication::setApplicationVersion(QStringLiteral("1.3.1"));
    // Lets Wayland desktops match the window with its menu entry and icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("io.github.kavro.Kavro"));
    // The window closed into the tray is hidden, not closed; the close handling ends the program.
    QApplication::setQuitOnLastWindowClosed(false);
    QApplication::setWindowIcon(kavro::kavroIcon());
    kavro::applyApplicationLook();

    const kavro::DriveTable drives = kavro::DriveTable::load();
    kavro::SystemLauncher launcher(drives);
    kavro::QtMessageBoxes boxes;
    kavro::QtTrayBackend tray;

    kavro::KavroServices services;
    services.boxes = &boxes;
    services.launcher = &launcher;
    services.drives = &drives;
    services.trayBackend = &tray;
    services.trayAvailable = [] { return QSystemTrayIcon::isSystemTrayAvailable(); };
    services.windowsDirectory = [&drives] { return kavro::windowsDirectory(drives); };

    kavro::TformKavro formKavro(services);
    boxes.setParent(&formKavro);
    // The dialog fills its controls from the settings the window has just read.
    kavro::MainPropHost propHost(formKavro);
    // A window of its own, not a child of the main window: while Save rebuilds the index the
    // restored main window must be able to come in front of it so the status box is seen.
    kavro::TformProp formProp(propHost, drives, nullptr);
    formProp.setFont(formKavro.font());
    formKavro.setPropDialog(&formProp);
    QObject::connect(&formKavro, &kavro::TformKavro::programEnded, &app, &QApplication::quit,
                     Qt::QueuedConnection);

    if (formKavro.appSettings.StartInTray)
        formKavro.showMinimized();
    else
        formKavro.show();
    return app.exec();
}
