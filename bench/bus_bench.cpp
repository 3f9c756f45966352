// Per-request time of the desktop search through the session bus, as GNOME Shell and KRunner
// ask on each key stroke, next to the same search called in this process (no bus).
//
//   kavro_bus_bench --runs N --index FILE --drive C=FOLDER TERM...
//
// Each TERM is one request (several words separated by blanks are several terms). The running
// Kavro on the session bus must search the same index.
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusReply>
#include <QElapsedTimer>
#include <QStringList>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

#include "desktopsearch/DesktopSearch.h"
#include "desktopsearch/SearchBus.h"
#include "platform/DriveTable.h"

namespace {

// Times one search request repeatedly over several routes and prints a row of latency figures for
// each. For every term, main runs the in-process search first, then the two GNOME calls and the
// KRunner call over the session bus, all through the same timing helper. The requests are lambdas
// that leave their result count in a variable of main, which is printed beside the timings.
struct Figures {
    double median = 0, p95 = 0, p99 = 0, max = 0;
};

// Needs runs of at least 1, which main checks, because the figures index into the sorted samples.
// Samples are stored after the clock is read, so growing the vector is not timed.
Figures measure(int runs, const std::function<void()>& request) {
    std::vector<double> ms;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        request();
        ms.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    std::sort(ms.begin(), ms.end());
    // Picks a sample by rank without interpolating: with 200 runs p95 is index 190 and p99 index
    // 198, while with 10 runs both are index 9, the maximum.
    const auto at = [&ms](std::size_t percent) {
        return ms[std::min(ms.size() - 1, ms.size() * percent / 100)];
    };
    return {ms[ms.size() / 2], at(95), at(99), ms.back()};
}

void print(const char* what, const QString& term, int results, const Figures& f) {
    std::printf(
        "%-30s %-24s %3d results  median %7.3f ms  p95 %7.3f ms  p99 %7.3f ms  max %7.3f ms\n",
        what, qPrintable(QLatin1Char('\'') + term + QLatin1Char('\'')), results, f.median, f.p95,
        f.p99, f.max);
}

}  // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    int runs = 200;
    QString index;
    kavro::DriveTable drives;
    QStringList terms;
    for (int i = 0; i < args.size(); ++i) {
        // An option given last, without a value, fails the bounds test and ends up among the
        // terms.
        if (args[i] == QLatin1String("--runs") && i + 1 < args.size())
            runs = args[++i].toInt();
        else if (args[i] == QLatin1String("--index") && i + 1 < args.size())
            index = args[++i];
        else if (args[i] == QLatin1String("--drive") && i + 1 < args.size()) {
            const QString d = args[++i];
            // Skips the letter and the separator, so "C=/data" maps C to "/data".
            drives.set(d[0], d.mid(2));
        } else
            terms << args[i];
    }
    // toInt gives 0 for text that is not a number, so a bad --runs ends here too.
    if (runs < 1 || index.isEmpty() || terms.isEmpty()) {
        std::fprintf(stderr,
                     "usage: kavro_bus_bench --runs N --index FILE --drive C=DIR TERM...\n");
        return 2;
    }
    QDBusInterface gnome(
        QLatin1String(kavro::kSearchBusName), QLatin1String(kavro::kGnomeProviderPath),
        QStringLiteral("org.gnome.Shell.SearchProvider2"), QDBusConnection::sessionBus());
    QDBusInterface krunner(QLatin1String(kavro::kSearchBusName), QLatin1String(kavro::kKRunnerPath),
                           QStringLiteral("org.kde.krunner1"), QDBusConnection::sessionBus());
    if (!gnome.isValid()) {
        std::fprintf(stderr, "kavro_bus_bench: no Kavro on the session bus\n");
        return 1;
    }
    kavro::DesktopSearch local(drives);
    for (const QString& term : terms) {
        const QStringList words = term.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        int results = 0;
        const Figures inProcess =
            measure(runs, [&] { results = int(local.search(words, index, false).size()); });
        print("in process (no bus)", term, results, inProcess);
        int gnomeResults = 0;
        // call blocks until the answer arrives, so a sample spans the whole round trip plus
        // unpacking the list. An error reply yields an empty list and counts as 0 results.
        const Figures initial = measure(runs, [&] {
            QDBusReply<QStringList> reply =
                gnome.call(QStringLiteral("GetInitialResultSet"), words);
            gnomeResults = int(reply.value().size());
        });
        print("GetInitialResultSet", term, gnomeResults, initial);
        // One sample covers both calls, the second asking for the details of every id the first
        // returned.
        const Figures initialAndMetas = measure(runs, [&] {
            QDBusReply<QStringList> ids = gnome.call(QStringLiteral("GetInitialResultSet"), words);
            gnome.call(QStringLiteral("GetResultMetas"), ids.value());
        });
        print("GetInitialResultSet + Metas", term, gnomeResults, initialAndMetas);
        // KRunner gets the term unsplit, blanks included.
        const Figures match = measure(runs, [&] { krunner.call(QStringLiteral("Match"), term); });
        print("krunner Match", term, gnomeResults, match);
    }
    return 0;
}
