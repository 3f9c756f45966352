// One table of searches, answered by every front end: the window (its search and "Open in
// Kavro"), kavro-cli, kavro-cli-qt and the desktop search. Each shows the same folders in the same
// order, or says the same thing, as the search's own answer has them.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QCoreApplication>
#include <QListWidget>
#include <QLocale>
#include <QProcess>
#include <algorithm>

#include "WindowHarness.h"
#include "desktopsearch/DesktopSearch.h"
#include "desktopsearch/SearchBus.h"
#include "index/MappedIndex.h"
#include "platform/PathCodec.h"
#include "platform/PathOrder.h"
#include "search/SearchAnswer.h"
#include "settings/SettingsStore.h"

namespace kavro::test {
namespace {

using Shown = FakeMessageBoxes::Shown;
using enum SearchOutcome;
constexpr SearchInput kNeedle = SearchInput::Needle;
constexpr SearchInput kWords = SearchInput::Words;

struct Case {
    const char* text;
    bool full;
    SearchInput input;
    SearchOutcome outcome;
    QStringList folders;  // in the result list's order, below C:\ (the typed path itself)
    std::vector<bool> exact;
};

// What a front end showed: the folders opened or listed (drive form) and what it said.
struct Shows {
    QStringList opened;
    QStringList listed;
    QString said;
    int exit = 0;
    bool operator==(const Shows&) const = default;
};

void PrintTo(const Shows& s, std::ostream* os) {
    *os << "opened [" << s.opened.join(" | ").toStdString() << "] listed ["
        << s.listed.join(" | ").toStdString() << "] said \"" << s.said.toStdString() << "\" exit "
        << s.exit;
}

QStringList onDriveC(const QStringList& folders) {
    QStringList out;
    for (const QString& folder : folders) out << QStringLiteral("C:\\") + folder;
    return out;
}

class FrontEnds : public ::testing::Test, public WindowHarness {
  protected:
    void SetUp() override {
        // The C locale's order, which the command lines are run in too.
        QLocale::setDefault(QLocale::c());
        QStringList folders = {"a\\b",
                               "xa\\by",
                               "Letters",
                               "Old Letters",
                               "My Letters",
                               QString::fromUtf8("ÉTÉ"),
                               QString::fromUtf8("İzmir"),
                               QString::fromUtf8("ılık"),
                               QString::fromUtf8("Straße")};
        for (int i = 0; i < 100; ++i) folders << QStringLiteral("many%1").arg(i, 3, 10, QChar('0'));
        makeFolders(folders);
        setValue(kSectionGeneral, QStringLiteral("CloseFormAfter"), QStringLiteral("0"));
        TformKavro& w = createWindow();
        parts(w).indexRunner().RebuildIndex();
        bus = std::make_unique<SearchBus>(w);
    }
    void TearDown() override { bus.reset(); }

    // What every front end is to show for the case, from the search's own answer.
    Shows expected(const Case& c, bool desktop) const {
        Shows s;
        if (desktop) {
            if (c.outcome == OpenAtOnce || c.outcome == Listed || c.outcome == TypedPath)
                s.listed = onDriveC(c.folders);
            return s;
        }
        if (c.outcome == OpenAtOnce || c.outcome == TypedPath) s.opened = onDriveC(c.folders);
        if (c.outcome == Listed) s.listed = onDriveC(c.folders);
        const std::string_view message = outcomeMessage(c.outcome);
        s.said = QString::fromLatin1(message.data(), qsizetype(message.size()));
        s.exit = exitCode(c.outcome);
        return s;
    }

    // The window: Search with the text in the edit, or "Open in Kavro" with the desktop's words.
    Shows window(const Case& c) {
        TformKavro& w = WindowHarness::window();
        parts(w).searchPanel().list().clear();
        parts(w).searchPanel().fullSearchBox().setChecked(c.full);
        boxes.clear();
        launcher.clear();
        boxes.script({MessageBoxes::Answer::Yes});  // a rebuild, when one is offered
        const QString text = QString::fromUtf8(c.text);
        if (c.input == kWords) {
            bus->launchSearch(text.split(QLatin1Char(' '), Qt::SkipEmptyParts));
            for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
        } else {
            w.guarded([&] { parts(w).searchPanel().runSearch(text, c.full, kNeedle); });
        }
        Shows s;
        s.opened = launcher.paths();
        for (int i = 0; i < parts(w).searchPanel().list().count(); ++i)
            s.listed << parts(w).searchPanel().list().item(i)->text();
        // Nothing found is offered a rebuild first; what counts is what is said after it.
        const QString offer = QStringLiteral("Folder NOT found, rebuild structure");
        for (const Shown& shown : boxes.shown)
            if (shown.text != offer) s.said = shown.text;
        if (boxes.texts().contains(offer) && c.outcome != NothingFound)
            s.said = offer;            // a rebuild offered for what was found
        s.exit = exitCode(c.outcome);  // the window has no exit status
        return s;
    }

    // A command line as the shell runs it.
    Shows commandLine(const char* program, const Case& c) const {
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
        process.setProcessEnvironment(env);
        process.start(
            QString::fromLocal8Bit(program),
            {QStringLiteral("search"), QStringLiteral("--drive-form"), QStringLiteral("--index"),
             indexPath(), QStringLiteral("--drive"), QStringLiteral("C=") + driveC(),
             c.full ? QStringLiteral("--full") : QStringLiteral("--no-full"), QStringLiteral("--"),
             QString::fromUtf8(c.text)});
        EXPECT_TRUE(process.waitForFinished(30000)) << program;
        Shows s;
        const QStringList lines = fromNativeBytes(process.readAllStandardOutput().toStdString())
                                      .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        (c.outcome == OpenAtOnce || c.outcome == TypedPath ? s.opened : s.listed) = lines;
        s.said = QString::fromUtf8(process.readAllStandardError()).trimmed();
        s.said.remove(QStringLiteral("kavro-cli: "));
        s.exit = process.exitCode();
        return s;
    }

    // The desktop search: its results in its order (exact names first), with their flags.
    Shows desktop(const Case& c, std::vector<bool>& exact) {
        DesktopSearch search(drives);
        Shows s;
        for (const DesktopSearch::Result& r : search.search(
                 QString::fromUtf8(c.text).split(QLatin1Char(' ')), indexPath(), c.full)) {
            s.listed << r.path;
            exact.push_back(r.exact);
        }
        return s;
    }

    std::unique_ptr<SearchBus> bus;
};

TEST_F(FrontEnds, EveryFrontEndShowsTheSearchsOwnAnswer) {
    const Case cases[] = {
        // A backslash is part of a name: exact by the name, whatever the path's last part.
        {"a\\b", false, kNeedle, OpenAtOnce, {"a\\b"}, {true}},
        {"A\\B", true, kNeedle, Listed, {"a\\b", "xa\\by"}, {true, false}},
        {"letters", false, kNeedle, OpenAtOnce, {"Letters"}, {true}},
        {"Letters",
         true,
         kNeedle,
         Listed,
         {"Letters", "My Letters", "Old Letters"},
         {true, false, false}},
        // Spaces: typed, the text as it stands; from the desktop, words in any order.
        {"my letters", false, kNeedle, OpenAtOnce, {"My Letters"}, {true}},
        {"letters old", false, kNeedle, NothingFound, {}, {}},
        {"letters old", false, kWords, Listed, {"Old Letters"}, {false}},
        {"old letters", false, kWords, Listed, {"Old Letters"}, {true}},
        {"LETTERS MY", true, kWords, Listed, {"My Letters"}, {false}},
        {"letters",
         true,
         kWords,
         Listed,
         {"Letters", "My Letters", "Old Letters"},
         {true, false, false}},
        // Upper case outside ASCII, the Turkish i with and without its dot, the sharp s.
        {"ÉTÉ", false, kNeedle, OpenAtOnce, {"ÉTÉ"}, {true}},
        {"été", false, kWords, Listed, {"ÉTÉ"}, {true}},
        {"İZMİR", false, kNeedle, OpenAtOnce, {"İzmir"}, {true}},
        {"IZMIR", false, kWords, Listed, {"İzmir"}, {true}},
        {"ILIK", false, kNeedle, NothingFound, {}, {}},
        {"ılık", false, kNeedle, OpenAtOnce, {"ılık"}, {true}},
        {"STRASSE", false, kNeedle, NothingFound, {}, {}},
        {"STRAẞE", false, kNeedle, OpenAtOnce, {"Straße"}, {true}},
        {"straße", true, kWords, Listed, {"Straße"}, {true}},
        // The hundredth hit, a typed path, no text.
        {"many", true, kNeedle, TooMany, {}, {}},
        {"C:\\Old Letters", false, kNeedle, TypedPath, {"Old Letters"}, {false}},
        {"C:\\Old Letters", false, kWords, TypedPath, {"Old Letters"}, {false}},
        {"", false, kNeedle, Empty, {}, {}},
    };
    const PathOrder order;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + (c.full ? " (full)" : "") +
                     (c.input == kWords ? " (words)" : ""));
        // The search's own answer.
        const std::string text = c.text;
        const MappedIndex index(indexPath().toStdString());
        const SearchAnswer answer = answerSearch(index, SearchQuery{text, c.full, c.input}, order);
        ASSERT_EQ(answer.outcome, c.outcome);
        if (c.outcome != TypedPath) {
            QStringList folders;
            std::vector<bool> exact;
            for (const SearchHit& hit : answer.hits) {
                folders << fromNativeBytes(hit.path);
                exact.push_back(hit.exact);
            }
            EXPECT_EQ(folders, onDriveC(c.folders));
            EXPECT_EQ(exact, c.exact);
        }

        EXPECT_EQ(window(c), expected(c, false)) << "the window";
        if (c.input == kNeedle) {
            EXPECT_EQ(commandLine(KAVRO_CLI, c), expected(c, false)) << "kavro-cli";
            EXPECT_EQ(commandLine(KAVRO_CLI_QT, c), expected(c, false)) << "kavro-cli-qt";
        }
        // The desktop searches words; one word is a needle.
        if (c.input == kWords || !QString::fromUtf8(c.text).contains(QLatin1Char(' '))) {
            std::vector<bool> exact;
            Shows shown = desktop(c, exact);
            Shows want = expected(c, true);
            std::vector<bool> wantExact = c.outcome == TypedPath  ? std::vector<bool>{false}
                                          : want.listed.isEmpty() ? std::vector<bool>{}
                                                                  : c.exact;
            // Exact names first, each part in the list's order.
            QStringList best;
            std::vector<bool> bestExact;
            for (const bool first : {true, false})
                for (std::size_t i = 0; i < wantExact.size(); ++i)
                    if (wantExact[i] == first) {
                        best << want.listed[qsizetype(i)];
                        bestExact.push_back(first);
                    }
            want.listed = best;
            EXPECT_EQ(shown, want) << "the desktop search";
            EXPECT_EQ(exact, bestExact) << "the desktop search";
        }
    }
}

}  // namespace
}  // namespace kavro::test
