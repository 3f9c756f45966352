// Kavro: finds folders by part of their name.
#include <QApplication>
#include <QDBusConnection>
#include <QFileInfo>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QWindow>
#include <cstring>

#include "KavroVersion.h"
#include "TrayHostWatch.h"
#include "components/KavroIcon.h"
#include "components/MessageBoxes.h"
#include "components/QtTrayBackend.h"
#include "components/TOneInstance.h"
#include "desktopsearch/SearchBus.h"
#include "platform/DataFolder.h"
#include "platform/DriveTable.h"
#include "platform/Launcher.h"
#include "prop/TformProp.h"
#include "settings/SettingsStore.h"
#include "window/AppInfo.h"
#include "window/DesktopActivation.h"
#include "window/MainPropHost.h"
#include "window/TformKavro.h"
#include "window/TrayBinding.h"

namespace {

// Qt's activation request carries the time of the last X event it has seen. When a second start
// maps the window again from the tray, that request goes out before the window is mapped, with a
// time older than the other programs' last use, and a window manager that prevents focus
// stealing (openbox) leaves the window behind them. Once the window is exposed Qt has seen the
// window manager's newer events, so the request is made once more then.
class ActivateWhenExposed final : public QObject {
  public:
    explicit ActivateWhenExposed(QWidget& window) : QObject(&window), m_window(window) {
        window.windowHandle()->installEventFilter(this);
    }
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Expose && m_window.windowHandle()->isExposed()) {
            QTimer::singleShot(0, &m_window, [window = &m_window] {
                kavro::DesktopActivation::activate(*window);
            });
            deleteLater();
        }
        return false;
    }

  private:
    QWidget& m_window;
};

}  // namespace

int main(int argc, char* argv[]) {
    // Started by the session bus for a search of the desktop: no window, as if started in the
    // tray.
    bool searchService = false;
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--search-service") == 0) searchService = true;
    // The windows are laid out in pixels and are not scaled to the screen's resolution.
    if (qEnvironmentVariableIsEmpty("QT_ENABLE_HIGHDPI_SCALING"))
        qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
    // One copy per settings file. A second copy asks the running one to show its window and
    // ends here, before it has read anything or opened a display (so it also ends quietly where
    // there is none).
    kavro::TOneInstance OneInstance1(
        QFileInfo(kavro::SettingsStore::defaultIniPath()).absolutePath());
    if (!OneInstance1.CheckSingleInstance()) {
        // The running copy already answers the desktop's searches; only a start by the user
        // brings its window up,
        // with what the desktop handed this start to let a window take the focus.
        if (!searchService) {
            const QByteArray token = qEnvironmentVariableIsEmpty("XDG_ACTIVATION_TOKEN")
                                         ? qgetenv("DESKTOP_STARTUP_ID")
                                         : qgetenv("XDG_ACTIVATION_TOKEN");
            OneInstance1.requestActivation(token);
        }
        return 0;
    }
    kavro::provideRuntimeDirectory();
    QApplication app(argc, argv);

    QApplication::setApplicationName(QStringLiteral("Kavro"));
    QApplication::setApplicationVersion(QStringLiteral(KAVRO_VERSION));
    // Lets Wayland desktops match the window with its menu entry and icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("io.github.kavro.Kavro"));
    // The window closed into the tray is hidden, not closed; the close handling ends the program.
    QApplication::setQuitOnLastWindowClosed(false);
    QApplication::setWindowIcon(kavro::kavroIcon());
    kavro::applyApplicationLook();

    const kavro::DriveTable drives = kavro::DriveTable::load();
    kavro::SystemLauncher launcher(drives);
    kavro::QtMessageBoxes boxes(kavro::kApplicationTitle);
    kavro::QtTrayBackend tray;

    kavro::KavroServices services;
    services.boxes = &boxes;
    services.launcher = &launcher;
    services.drives = &drives;
    services.trayBackend = &tray;
    // Qt looks for a StatusNotifier host once; a panel or bar started later is followed here.
    kavro::TrayHostWatch trayHost(QDBusConnection::sessionBus());
    // On Wayland that host is the only tray, and asking Qt before it has come would make Qt
    // take the session as one without a tray for good.
    const bool wayland = QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
    services.trayAvailable = [&trayHost, wayland] {
        return trayHost.hostPresent() || (!wayland && QSystemTrayIcon::isSystemTrayAvailable());
    };
    services.windowsDirectory = [&drives] { return kavro::windowsDirectory(drives); };

    kavro::TformKavro formKavro(services);
    boxes.setParent(&formKavro);
    // The dialog fills its controls from the settings the window has just read.
    kavro::MainPropHost propHost(formKavro);
    kavro::TformProp formProp(propHost, drives);
    formProp.setFont(formKavro.font());
    formKavro.setPropDialog(&formProp);
    QObject::connect(&formKavro, &kavro::TformKavro::programEnded, &app, &QApplication::quit,
                     Qt::QueuedConnection);
    // A later start brings the window back the way the tray's "&Activate" does.
    QObject::connect(&OneInstance1, &kavro::TOneInstance::activationRequested, &formKavro,
                     [&formKavro](const QByteArray& token) {
                         kavro::DesktopActivation::grant(token);
                         const bool wasShown = formKavro.isVisible();
                         formKavro.guarded([&formKavro] { formKavro.tray().Open1Click(); });
                         if (!wasShown && formKavro.isVisible() && formKavro.windowHandle())
                             new ActivateWhenExposed(formKavro);
                     });
    OneInstance1.listenForActivation();

    // The desktop's own search, answered while the program runs.
    kavro::SearchBus searchBus(formKavro);
    searchBus.registerOn(QDBusConnection::sessionBus());

    if (searchService) {
        // Straight into the tray: no window is mapped at all.
        if (services.trayAvailable()) formKavro.tray().setIconShown(true);
    } else if (formKavro.settings().StartInTray)
        formKavro.showMinimized();
    else
        formKavro.show();
    return app.exec();
}
