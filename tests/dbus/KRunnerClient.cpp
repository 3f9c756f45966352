// kavro_krunner_client [--run ID] [--action ACTION] QUERY...: KRunner's own runner manager, as
// Plasma's search runs it, on the session bus. It loads the D-Bus runners its plugin files name
// (found through XDG_DATA_DIRS) and keeps only Kavro's, runs each query, and prints each match as
// "query<TAB>id<TAB>text<TAB>subtext<TAB>urls"; then, with --run, it runs the match with that id
// (with ACTION, the action of that id) and prints "run<TAB>ID".
#include <KRunner/AbstractRunner>
#include <KRunner/QueryMatch>
#include <KRunner/RunnerManager>
#include <QAction>
#include <QApplication>
#include <QStringList>
#include <QTimer>
#include <QUrl>
#include <cstdio>

namespace {

constexpr char kRunnerId[] = "io.github.kavro.Kavro";

void print(const QStringList& fields) {
    std::printf("%s\n", fields.join(QLatin1Char('\t')).toUtf8().constData());
}

// The id as the runner gave it: the manager puts the runner's id and "_" before it.
QString runnerMatchId(const Plasma::QueryMatch& match) {
    const QString prefix = QLatin1String(kRunnerId) + QLatin1Char('_');
    return match.id().startsWith(prefix) ? match.id().mid(prefix.size()) : match.id();
}

bool wait(QObject& sender, void (Plasma::RunnerManager::*signal)(), int ms) {
    QEventLoop loop;
    bool done = false;
    QObject::connect(static_cast<Plasma::RunnerManager*>(&sender), signal, &loop, [&] {
        done = true;
        loop.quit();
    });
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
    return done;
}

}  // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    QString runId, action;
    while (args.size() >= 2 && args.first().startsWith(QLatin1String("--"))) {
        (args.first() == QLatin1String("--run") ? runId : action) = args.at(1);
        args = args.mid(2);
    }

    Plasma::RunnerManager manager(QStringLiteral("kavro-test-krunnerrc"));
    manager.setAllowedRunners({QLatin1String(kRunnerId)});
    manager.reloadConfiguration();
    if (!manager.runner(QLatin1String(kRunnerId))) {
        std::fprintf(stderr, "kavro_krunner_client: KRunner did not load %s (plugins: %d)\n",
                     kRunnerId, int(manager.runners().size()));
        return 1;
    }

    QList<Plasma::QueryMatch> seen;
    for (const QString& query : args) {
        manager.launchQuery(query);
        if (!wait(manager, &Plasma::RunnerManager::queryFinished, 20000)) {
            std::fprintf(stderr, "kavro_krunner_client: no answer for %s\n", qPrintable(query));
            return 1;
        }
        for (const Plasma::QueryMatch& match : manager.matches()) {
            QStringList urls;
            for (const QUrl& url : match.urls()) urls << QString::fromLatin1(url.toEncoded());
            print({query, runnerMatchId(match), match.text(), match.subtext(),
                   urls.join(QLatin1Char(' '))});
            seen << match;
        }
    }

    if (!runId.isEmpty()) {
        for (Plasma::QueryMatch match : seen) {
            if (runnerMatchId(match) != runId) continue;
            if (!action.isEmpty()) {
                const QList<QAction*> actions = manager.actionsForMatch(match);
                for (QAction* a : actions)
                    if (a->data().toString() == action) match.setSelectedAction(a);
                if (!match.selectedAction()) {
                    std::fprintf(stderr, "kavro_krunner_client: no action %s\n",
                                 qPrintable(action));
                    return 1;
                }
            }
            manager.run(match);
            // The runner's call goes out without a reply awaited; let it leave before the end.
            QEventLoop loop;
            QTimer::singleShot(500, &loop, &QEventLoop::quit);
            loop.exec();
            print({QStringLiteral("run"), runId});
            return 0;
        }
        std::fprintf(stderr, "kavro_krunner_client: no match %s\n", qPrintable(runId));
        return 1;
    }
    return 0;
}
