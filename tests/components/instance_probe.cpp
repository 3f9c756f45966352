// A stand-in for a program copy: takes the single-instance guard beside the settings file, as
// the program does. A second copy asks the first to show itself and exits 0 at once, printing
// nothing; the first prints "running", then "activated" for each request, and holds the guard
// until stdin ends. With "--wait-for FILE" it first waits until FILE exists, so that several
// copies can be released at the same moment.
#include <unistd.h>

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QSocketNotifier>
#include <cstdio>
#include <thread>

#include "components/TOneInstance.h"
#include "settings/SettingsStore.h"

int main(int argc, char** argv) {
    QStringList args;
    for (int i = 0; i < argc; ++i) args << QString::fromLocal8Bit(argv[i]);
    const int waitAt = static_cast<int>(args.indexOf(QStringLiteral("--wait-for")));
    if (waitAt >= 0 && waitAt + 1 < args.size()) {
        while (!QFile::exists(args[waitAt + 1]))
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Taken before the application object, as the program does.
    kavro::TOneInstance guard(QFileInfo(kavro::SettingsStore::defaultIniPath()).absolutePath());
    if (!guard.CheckSingleInstance()) {
        guard.requestActivation();
        return 0;
    }
    QCoreApplication app(argc, argv);
    QObject::connect(&guard, &kavro::TOneInstance::activationRequested, [] {
        std::printf("activated\n");
        std::fflush(stdout);
    });
    guard.listenForActivation();
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&app] {
        char buffer[256];
        if (::read(STDIN_FILENO, buffer, sizeof buffer) <= 0) app.quit();
    });
    std::printf("running\n");
    std::fflush(stdout);
    return app.exec();
}
