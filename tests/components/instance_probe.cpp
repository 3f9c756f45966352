// A stand-in for a program copy: takes the single-instance guard from XDG_RUNTIME_DIR. The
// second copy exits 0 at once; the first prints "running" and holds the guard until stdin ends.
// With "--wait-for FILE" it first waits until FILE exists, so that several copies can be
// released at the same moment.
#include <QCoreApplication>
#include <QFile>
#include <cstdio>
#include <iostream>
#include <string>
#include <thread>

#include "components/TOneInstance.h"

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int waitAt = static_cast<int>(args.indexOf(QStringLiteral("--wait-for")));
    if (waitAt >= 0 && waitAt + 1 < args.size()) {
        while (!QFile::exists(args[waitAt + 1]))
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    kavro::TOneInstance guard;
    if (!guard.CheckSingleInstance()) return 0;
    std::printf("running\n");
    std::fflush(stdout);
    std::string line;
    while (std::getline(std::cin, line)) {
    }
    return 0;
}
