// Kavro: finds folders by part of their name.
#include <QApplication>
#include <QDBusConnection>
#include <QFileInfo>
#include <QTimer>
#include <QWindow>
#include <cstdio>
#include <cstring>

#include "KavroVersion.h"
#include "components/EndSignals.h"
#include "components/KavroIcon.h"
#include "components/MessageBoxes.h"
#include "components/QtTrayBackend.h"
#include "components/TOneInstance.h"
#include "desktopsearch/SearchBus.h"
#include "platform/DataFolder.h"
#include "platform/DriveTable.h"
#include "platform/Launcher.h"
#include "platform/SettingsFile.h"
#include "prop/TformProp.h"
#include "settings/SettingsStore.h"
#include "window/AppInfo.h"
#include "window/DesktopActivation.h"
#include "window/LiveIndex.h"
#include "window/TformKavro.h"

namespace {

constexpr char kUsage[] =
    "Usage: kavro [--help] [--version]\n"
    "Finds a folder by part of its name as you type and opens it. The window needs a desktop\n"
    "(DISPLAY or WAYLAND_DISPLAY); a second start brings the running copy's window up.\n"
    "kavro-cli builds and searches the same index from the command line.\n"
    "\n"
    "  --help     print this help and exit\n"
    "  --version  print the version and exit\n";

// Qt picks its platform from these (or from its -platform option); without any of them it
// cannot open a window.
bool hasDisplay(int argc, char* argv[]) {
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "-platform") == 0 || std::strcmp(argv[i], "--platform") == 0)
            return true;
    return !qEnvironmentVariableIsEmpty("DISPLAY") ||
           !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") ||
           !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM");
}

}  // namespace

int main(int argc, char* argv[]) {
    // Answered before anything else: no display, no settings and no running copy are touched.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("kavro %s\n", KAVRO_VERSION);
            return 0;
        }
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs(kUsage, stdout);
            return 0;
        }
    }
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
    // Qt would abort with a hint about reinstalling; say what is missing instead.
    if (!searchService && !hasDisplay(argc, argv)) {
        std::fputs(
            "kavro: no display to show the window on (neither DISPLAY nor WAYLAND_DISPLAY "
            "is set); kavro-cli searches from the command line\n",
            stderr);
        return 1;
    }
    kavro::provideRuntimeDirectory();
    // The bus may start the search before the desktop has given it a display. Searching and
    // opening folders need none: without one the program runs on Qt's window-less platform.
    const bool noDisplay = searchService && qEnvironmentVariableIsEmpty("DISPLAY") &&
                           qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") &&
                           qgetenv("QT_QPA_PLATFORM") != "offscreen";
    if (noDisplay) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    QApplication::setApplicationName(QStringLiteral("Kavro"));
    QApplication::setApplicationVersion(QStringLiteral(KAVRO_VERSION));
    // Lets Wayland desktops match the window with its menu entry and icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("io.github.kavro.Kavro"));
    // The window closed into the tray is hidden, not closed; the close handling ends the program.
    QApplication::setQuitOnLastWindowClosed(false);
    QApplication::setWindowIcon(kavro::kavroIcon());
    kavro::applyApplicationLook();
    kavro::QtMessageBoxes boxes(kavro::kApplicationTitle);

    // Settings that cannot be read end the start with their name: a FIFO in their place would
    // hold it for good, and defaults in place of the user's settings would be written over them.
    for (const QString& file :
         {kavro::SettingsStore::defaultIniPath(), kavro::DriveTable::defaultIniPath()}) {
        const QString problem = kavro::settingsFileProblem(file);
        if (problem.isEmpty()) continue;
        std::fprintf(stderr, "kavro: %s\n", problem.toLocal8Bit().constData());
        if (!searchService)
            boxes.show(kavro::MessageBoxes::Kind::Error, kavro::MessageBoxes::Buttons::Ok,
                       problem.left(1).toUpper() + problem.mid(1) +
                           QStringLiteral(".\n\nKavro starts once the file can be read, or "
                                          "is moved away."));
        return 2;
    }
    // From here on SIGTERM, SIGHUP and SIGINT wait for the window, which ends on them as on Exit.
    kavro::EndSignals endSignals;
    const kavro::DriveTable drives = kavro::DriveTable::load();
    kavro::SystemLauncher launcher(drives);
    kavro::QtTrayBackend tray;

    kavro::KavroServices services;
    services.boxes = &boxes;
    services.launcher = &launcher;
    services.drives = &drives;
    services.trayBackend = &tray;
    services.trayAvailable = [&tray] { return tray.available(); };
    services.windowsDirectory = [&drives] { return kavro::windowsDirectory(drives); };

    kavro::TformKavro formKavro(services);
    boxes.setParent(&formKavro);
    // The dialog fills its controls from the settings the window has just read.
    kavro::TformProp formProp(formKavro.propHost(), drives);
    formProp.setFont(formKavro.font());
    formKavro.setPropDialog(&formProp);
    QObject::connect(&formKavro, &kavro::TformKavro::programEnded, &app, &QApplication::quit,
                     Qt::QueuedConnection);
    // A later start brings the window back the way the tray's "&Activate" does.
    QObject::connect(&OneInstance1, &kavro::TOneInstance::activationRequested, &formKavro,
                     [&formKavro, noDisplay](const QByteArray& token) {
                         if (kavro::SearchBus::refuseWindowWithoutDisplay(noDisplay)) return;
                         kavro::DesktopActivation::grant(token);
                         formKavro.guarded([&formKavro] { formKavro.AppActivate(); });
                     });
    OneInstance1.listenForActivation();
    QObject::connect(&endSignals, &kavro::EndSignals::endRequested, &formKavro,
                     &kavro::TformKavro::endFromOutside);

    // The index follows the folders while the program runs, unless a watcher already keeps it.
    kavro::LiveIndex liveIndex({formKavro.settings().Drives, formKavro.indexFilePath(), drives});
    liveIndex.start();

    // The desktop's own search, answered while the program runs.
    kavro::SearchBus searchBus(formKavro);
    searchBus.registerOn(QDBusConnection::sessionBus());
    if (noDisplay) searchBus.setNoDisplay();

    if (searchService) {
        // Straight into the tray: no window is mapped at all.
        if (tray.available()) formKavro.showTrayIcon();
    } else if (formKavro.settings().StartInTray)
        formKavro.showMinimized();
    else
        formKavro.show();
    return app.exec();
}
