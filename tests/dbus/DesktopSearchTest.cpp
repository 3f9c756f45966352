// The desktop's own search: the answers from the index (no bus), then the same over a private
// session bus, called with gdbus as the desktops call, against the interfaces they ship.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusVirtualObject>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QTest>
#include <QXmlStreamReader>
#include <cstdio>

#include "WindowHarness.h"
#include "desktopsearch/DesktopSearch.h"
#include "desktopsearch/SearchBus.h"
#include "index/IndexBuilder.h"
#include "index/IndexFile.h"
#include "index/MappedIndex.h"
#include "index/NameFilter.h"
#include "platform/Launcher.h"
#include "platform/PathCodec.h"

namespace kavro::test {
namespace {

// A name that is not UTF-8 (Latin-1 "café").
const std::string kLatin1Name = "caf\xe9";

class DesktopSearchFixture : public ::testing::Test, public WindowHarness {
  protected:
    void SetUp() override {
        makeFolders({"Letters", "Old/Letters", "letters2", "My Letters"});
        writeIndex(indexBytes({}));
    }
    // C:\ with Letters, Old, Old\Letters, letters2, My Letters, café (Latin-1), and more names
    // under C:\ .
    static std::string indexBytes(const std::vector<std::string>& more) {
        std::string bytes;
        appendRecord(bytes, "C:\\", -1);
        appendRecord(bytes, "Letters", 0);
        const auto old = int32_t(bytes.size());
        appendRecord(bytes, "Old", 0);
        appendRecord(bytes, "Letters", old);
        appendRecord(bytes, "letters2", 0);
        appendRecord(bytes, "My Letters", 0);
        appendRecord(bytes, kLatin1Name, 0);
        for (const std::string& name : more) appendRecord(bytes, name, 0);
        return bytes;
    }
    // Writes the name filter of the index file beside it, as a build does.
    void writeNameFilter(const std::string& index) {
        const MappedIndex mapped(index);
        const std::string filter = buildNameFilter(mapped.view(), mapped.identity(), 2);
        QFile file(QFile::decodeName(nameFilterPath(index).c_str()));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(filter.data(), qint64(filter.size()));
    }
    // Writes the index beside the old one and renames it over, as a rebuild does.
    void replaceIndex(const std::string& bytes) {
        const QString fresh = indexPath() + QStringLiteral(".new");
        QFile file(fresh);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes.data(), qint64(bytes.size()));
        file.close();
        ASSERT_EQ(std::rename(QFile::encodeName(fresh).constData(),
                              QFile::encodeName(indexPath()).constData()),
                  0);
    }
    QStringList paths(DesktopSearch& search, const QStringList& terms, bool full = false) {
        QStringList out;
        for (const auto& r : search.search(terms, indexPath(), full)) out << r.path;
        return out;
    }
};

using DesktopSearchCore = DesktopSearchFixture;

TEST_F(DesktopSearchCore, AnswersAsTheWindowSearchesBestFirst) {
    struct Case {
        QStringList terms;
        bool full;
        QStringList want;
    };
    const QString letters = QStringLiteral("C:\\Letters"),
                  oldLetters = QStringLiteral("C:\\Old\\Letters"),
                  letters2 = QStringLiteral("C:\\letters2"), my = QStringLiteral("C:\\My Letters");
    const Case cases[] = {
        // Exact names hide the others unless full search is ticked; case does not matter.
        {{"letters"}, false, {letters, oldLetters}},
        {{"LETTERS"}, false, {letters, oldLetters}},
        // Full search: the exact names first, then the list's order.
        {{"letters"}, true, {letters, oldLetters, letters2, my}},
        {{"ett"}, false, {letters, letters2, my, oldLetters}},
        // Several terms: all in the name, a name equal to the whole text preferred.
        {{"my", "letters"}, false, {my}},
        {{"letters", "my"}, false, {my}},
        {{"lett", "old"}, false, {}},
        {{"my", "letters"}, true, {my}},
        // A typed path: one result when it is a folder.
        {{"C:\\Old\\Letters"}, false, {oldLetters}},
        {{"C:\\My", "Letters"}, false, {my}},
        {{"C:\\Nowhere"}, false, {}},
        {{"nothing"}, false, {}},
        {{}, false, {}},
        {{" "}, false, {}},
    };
    DesktopSearch search(drives);
    for (const Case& c : cases)
        EXPECT_EQ(paths(search, c.terms, c.full), c.want) << c.terms.join('|').toStdString();
}

TEST_F(DesktopSearchCore, MetasAndIdsOfEveryKindOfName) {
    DesktopSearch search(drives);
    const auto results = search.search({"caf"}, indexPath(), false);
    ASSERT_EQ(results.size(), 1u);
    // A D-Bus string cannot carry the byte 0xE9 alone: the id encodes it and decodes back.
    EXPECT_TRUE(results[0].id.startsWith('%'));
    EXPECT_EQ(toNativeBytes(DesktopSearch::pathOfId(results[0].id)), QByteArray("C:\\caf\xe9"));
    EXPECT_EQ(DesktopSearch::pathOfId(DesktopSearch::idOfPath(QStringLiteral("%C:\\x"))),
              QStringLiteral("%C:\\x"));

    // Metas are given for the ids of an answer only.
    EXPECT_FALSE(search.meta(QStringLiteral("C:\\Old\\Letters")));
    ASSERT_EQ(search.search({"letters"}, indexPath(), false).size(), 2u);
    const std::optional<DesktopSearch::Meta> meta = search.meta(QStringLiteral("C:\\Old\\Letters"));
    ASSERT_TRUE(meta);
    EXPECT_EQ(meta->name, QStringLiteral("Letters"));
    EXPECT_EQ(meta->description, driveC() + QStringLiteral("/Old/Letters"));
    ASSERT_EQ(search.search({"C:\\"}, indexPath(), false).size(), 1u);
    EXPECT_EQ(search.meta(QStringLiteral("C:\\"))->name, QStringLiteral("C:\\"));
}

TEST_F(DesktopSearchCore, AtMostAScreenfulAndNothingPastTheHundredthHit) {
    DesktopSearch search(drives);
    std::vector<std::string> names;
    for (int i = 0; i < 40; ++i) names.push_back("many" + std::to_string(i));
    writeIndex(indexBytes(names));
    EXPECT_EQ(search.search({"many"}, indexPath(), false).size(),
              std::size_t(DesktopSearch::kMaxResults));
    for (int i = 40; i < 100; ++i) names.push_back("many" + std::to_string(i));
    writeIndex(indexBytes(names));
    EXPECT_TRUE(search.search({"many"}, indexPath(), false).empty());

    // Several words: the limit counts the folders that hold all of them, however many hold
    // only the longest.
    names.assign(150, "letters-x");
    writeIndex(indexBytes(names));
    EXPECT_EQ(paths(search, {"my", "letters"}), QStringList{"C:\\My Letters"});
    names.assign(98, "my letters x");  // with My Letters, 99 folders hold both words
    writeIndex(indexBytes(names));
    EXPECT_EQ(paths(search, {"my", "letters"}), QStringList{"C:\\My Letters"});
    EXPECT_EQ(paths(search, {"my", "letters"}, true).size(), DesktopSearch::kMaxResults);
    names.push_back("my letters y");
    writeIndex(indexBytes(names));
    EXPECT_TRUE(paths(search, {"my", "letters"}).isEmpty());
}

// With the index's name filter the answers are the ones without it, for one word and for
// several (whose candidates the filter narrows by every word), across blocks and at the limit.
TEST_F(DesktopSearchCore, TheNameFilterChangesNoAnswer) {
    std::vector<std::string> names;
    for (int i = 0; i < 6000; ++i) {
        names.push_back("filler" + std::to_string(i * 7919 % 10007));
        if (i % 61 == 0) names.push_back("letters-x" + std::to_string(i));
        if (i % 97 == 0) names.push_back("my letters " + std::to_string(i));
        if (i % 1000 == 0) names.push_back("Old Letters");
    }
    const std::vector<QStringList> termLists = {
        {"letters"},         {"my", "letters"}, {"letters", "my"}, {"lett", "old"},
        {"old", "letters"},  {"x", "letters"},  {"my", "x"},       {"fill", "er1"},
        {"nothing", "here"}, {"filler77"}};
    const auto answers = [&] {
        std::vector<QStringList> all;
        DesktopSearch search(drives);
        for (const QStringList& terms : termLists)
            for (const bool full : {false, true}) all.push_back(paths(search, terms, full));
        return all;
    };
    writeIndex(indexBytes(names));
    const std::vector<QStringList> whole = answers();
    const std::string index = QFile::encodeName(indexPath()).toStdString();
    writeNameFilter(index);
    ASSERT_NE(MappedIndex(index).filter(), nullptr);
    EXPECT_EQ(answers(), whole);
    EXPECT_TRUE(whole[0].isEmpty());                     // "letters": more than 100 hits
    EXPECT_EQ(whole[2], QStringList{"C:\\My Letters"});  // the exact name of 63 with both words
    EXPECT_EQ(whole[3].size(), DesktopSearch::kMaxResults);
}

TEST_F(DesktopSearchCore, MissingDamagedAndRebuiltIndex) {
    DesktopSearch search(drives);
    EXPECT_EQ(paths(search, {"letters2"}), QStringList{"C:\\letters2"});
    // A rebuild renames a new file over the mapped one: the next request sees the new folders.
    replaceIndex(indexBytes({"Fresh"}));
    EXPECT_EQ(paths(search, {"fresh"}), QStringList{"C:\\Fresh"});
    QFile::remove(indexPath());
    EXPECT_TRUE(paths(search, {"letters2"}).isEmpty());
    EXPECT_TRUE(paths(search, {"letters2"}).isEmpty());
    writeIndex(std::string(7, '\xff'));
    EXPECT_TRUE(paths(search, {"letters2"}).isEmpty());
    writeIndex(std::string());
    EXPECT_TRUE(paths(search, {"letters2"}).isEmpty());
}

// Only a folder of one of its own recent answers is opened: an id that no answer held (however
// it is written), a typed path that is not written plainly, a listed folder that has gone or
// turned into a file, and an answer too old are all refused.
TEST_F(DesktopSearchCore, OpensOnlyExistingFoldersOfItsOwnRecentAnswers) {
    DesktopSearch search(drives);
    const QString forged[] = {"https://example.org/x",
                              "file:///etc/shadow",
                              "mailto:a@example.org",
                              "/etc/passwd",
                              "/usr/bin/xterm",
                              "/etc",
                              "C:\\..\\..\\etc",
                              "--help",
                              "",
                              "%2Fetc",
                              "C:\\Letters",
                              "C:\\"};
    for (const QString& id : forged) EXPECT_FALSE(search.folderToOpen(id)) << id.toStdString();
    for (const char* typed : {"C:\\..\\..\\etc", "C:\\Old\\..\\Letters", "C:\\.\\Letters",
                              "C:\\Old\\\\Letters", "/etc:"})
        EXPECT_TRUE(paths(search, {typed}).isEmpty()) << typed;
    for (const QString& id : forged) EXPECT_FALSE(search.folderToOpen(id)) << id.toStdString();

    EXPECT_EQ(paths(search, {"letters"}), QStringList({"C:\\Letters", "C:\\Old\\Letters"}));
    ASSERT_TRUE(search.folderToOpen("C:\\Letters"));
    EXPECT_EQ(search.folderToOpen("C:\\Letters")->path, QStringLiteral("C:\\Letters"));
    EXPECT_EQ(search.folderToOpen("C:\\Letters")->nativePath, driveC() + "/Letters");
    EXPECT_FALSE(search.folderToOpen("C:\\letters2"));  // listed, but in no answer
    EXPECT_EQ(paths(search, {"C:\\"}), QStringList{"C:\\"});
    ASSERT_TRUE(search.folderToOpen("C:\\"));
    EXPECT_EQ(search.folderToOpen("C:\\")->path, QStringLiteral("C:\\"));
    EXPECT_EQ(search.openableFolder("C:\\"), driveC());

    // Gone since it was answered, or a file now.
    EXPECT_EQ(paths(search, {"letters2"}), QStringList{"C:\\letters2"});
    ASSERT_TRUE(QDir(driveC() + "/Letters").removeRecursively());
    ASSERT_TRUE(QDir(driveC() + "/letters2").removeRecursively());
    QFile file(driveC() + "/letters2");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    EXPECT_FALSE(search.folderToOpen("C:\\Letters"));
    EXPECT_FALSE(search.folderToOpen("C:\\letters2"));
    EXPECT_TRUE(search.folderToOpen("C:\\Old\\Letters"));

    for (std::size_t i = 0; i < DesktopSearch::kRememberedAnswers; ++i)
        paths(search, {"my", "letters"});
    EXPECT_FALSE(search.folderToOpen("C:\\Old\\Letters"));
    EXPECT_TRUE(search.folderToOpen("C:\\My Letters"));
}

// A request's work is bounded by its first words: repeated words count once, the words past
// kMaxWords and the text past kMaxTextLength are ignored, and a megabyte of words is answered
// as fast as its first few.
TEST_F(DesktopSearchCore, AHugeRequestCostsNoMoreThanItsFirstWords) {
    std::vector<std::string> names(20000, "letters-x");
    names.push_back("my letters z");
    writeIndex(indexBytes(names));
    DesktopSearch search(drives);
    const QStringList my = {"C:\\My Letters"}, both = {"C:\\My Letters", "C:\\my letters z"};
    EXPECT_EQ(paths(search, {"my", "letters", "MY", "letters"}), my);
    EXPECT_EQ(paths(search, {"my", "letters", "m", "y", "l", "e", "t", "r", "nothing"}), both);
    EXPECT_EQ(DesktopSearch::searchText({QString(3 * DesktopSearch::kMaxTextLength, 'a')}).size(),
              DesktopSearch::kMaxTextLength);

    QStringList huge;
    for (int i = 0; i < 128 * 1024; ++i) huge << QStringLiteral("letters");
    huge << QStringLiteral("my");
    QElapsedTimer timer;
    timer.start();
    const QStringList found = paths(search, huge);
    const qint64 ms = timer.elapsed();
    EXPECT_EQ(found, paths(search, {"letters"}));  // the "my" after a megabyte is ignored
    EXPECT_LT(ms, 250);
}

// A drive that a build gave the index after the service started (a line added to drives.ini,
// or a --drive build) is shown and opened at its folder: the service follows the drive table
// kept beside the index, read anew when the index changes.
TEST_F(DesktopSearchCore, ADriveTheIndexGainedLaterIsShownAndOpenedAtItsFolder) {
    const QString added = env.makeDir(QStringLiteral("added"));
    QDir().mkpath(added + QStringLiteral("/Reports"));
    TformKavro& w = createWindow();
    SearchBus bus(w);
    EXPECT_EQ(bus.resultIds({"letters2"}), QStringList{"C:\\letters2"});

    BuildRequest request;
    request.drives = "CU";
    request.indexPath = toNativeBytes(indexPath()).toStdString();
    request.resolveDrive = [&](char letter) -> std::optional<std::string> {
        return toNativeBytes(letter == 'U' ? added : driveC()).toStdString();
    };
    RebuildIndex(request);
    ASSERT_EQ(bus.resultIds({"reports"}), QStringList{"U:\\Reports"});
    EXPECT_EQ(bus.meta(QStringLiteral("U:\\Reports"))->description, added + "/Reports");
    bus.activate(QStringLiteral("U:\\Reports"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !launcher.requests.empty(); }, 5000));
    EXPECT_EQ(SystemLauncher(drives).plan(launcher.requests.front()).argv.last(),
              added + "/Reports");
    destroyWindow();
}

// The filter, then the index, cut short under the running search, which keeps both open between
// requests: the cut filter costs only speed, the cut index that one answer; the process lives on
// and answers from the next index.
TEST_F(DesktopSearchCore, FilesCutShortUnderTheSearchCostAtMostOneAnswer) {
    std::vector<std::string> names;
    for (int i = 0; i < 6000; ++i) names.push_back("filler" + std::to_string(i));
    writeIndex(indexBytes(names));
    const std::string index = QFile::encodeName(indexPath()).toStdString();
    writeNameFilter(index);
    DesktopSearch search(drives);
    const QStringList wanted{QStringLiteral("C:\\filler5999")};
    ASSERT_EQ(paths(search, {"filler5999"}), wanted);
    ASSERT_EQ(::truncate(nameFilterPath(index).c_str(), 4096), 0);
    EXPECT_EQ(paths(search, {"filler5999"}), wanted);
    EXPECT_EQ(paths(search, {"filler", "5999"}), wanted);
    ASSERT_EQ(::truncate(index.c_str(), 4096), 0);
    EXPECT_TRUE(paths(search, {"filler5999"}).isEmpty());
    EXPECT_TRUE(paths(search, {"filler", "5999"}).isEmpty());
    replaceIndex(indexBytes(names));
    EXPECT_EQ(paths(search, {"filler5999"}), wanted);
}

// ---- over the session bus --------------------------------------------------------------------

struct Call {
    int exitCode = -1;
    QString out;
    QString err;
};

// Runs gdbus while this thread goes on serving the bus.
Call gdbus(const QStringList& args) {
    QProcess process;
    process.start(QStringLiteral("gdbus"), args);
    Call call;
    if (!process.waitForStarted(5000)) return call;
    if (!QTest::qWaitFor([&] { return process.state() == QProcess::NotRunning; }, 20000))
        process.kill();
    process.waitForFinished(1000);
    call.exitCode = process.exitCode();
    call.out = QString::fromUtf8(process.readAllStandardOutput()).trimmed();
    call.err = QString::fromUtf8(process.readAllStandardError()).trimmed();
    return call;
}

Call method(const char* path, const QString& method, const QStringList& args) {
    return gdbus(QStringList{"call", "--session", "--dest", kSearchBusName, "--object-path",
                             QLatin1String(path), "--method", method} +
                 args);
}
Call gnome(const QString& name, const QStringList& args = {}) {
    return method(kGnomeProviderPath, "org.gnome.Shell.SearchProvider2." + name, args);
}
Call krunner(const QString& name, const QStringList& args = {}) {
    return method(kKRunnerPath, "org.kde.krunner1." + name, args);
}

// Each method of the interface with the types of its arguments in and out, in order (a
// description may list them in either order; the bus keeps the two apart).
QStringList methodSignatures(const QString& xml, const QString& interface) {
    QStringList out;
    QXmlStreamReader reader(xml);
    bool inside = false;
    QString name, in, result;
    auto flush = [&] {
        if (!name.isEmpty()) out << name + ": in " + in + " out " + result;
        name.clear();
        in.clear();
        result.clear();
    };
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isStartElement() && reader.name() == QLatin1String("interface")) {
            inside = reader.attributes().value("name") == interface;
        } else if (inside && reader.isStartElement() && reader.name() == QLatin1String("method")) {
            flush();
            name = reader.attributes().value("name").toString();
        } else if (inside && reader.isStartElement() && reader.name() == QLatin1String("arg")) {
            QString type = reader.attributes().value("type").toString();
            // KRunner's description writes Config's dictionary as "{sv}", which is no type of
            // its own; its Qt annotation and KRunner itself take the dictionary a{sv}.
            if (type == QLatin1String("{sv}")) type = QStringLiteral("a{sv}");
            (reader.attributes().value("direction") == QLatin1String("out") ? result : in) += type;
        }
    }
    flush();
    out.sort();
    return out;
}

QString shipped(const char* file) {
    QFile f(QStringLiteral("/usr/share/dbus-1/interfaces/") + QLatin1String(file));
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

class DesktopSearchBus : public DesktopSearchFixture {
  protected:
    void SetUp() override {
        DesktopSearchFixture::SetUp();
        if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
            GTEST_SKIP() << "no session bus (run through dbus-run-session)";
        TformKavro& w = createWindow();
        bus = std::make_unique<SearchBus>(w);
        ASSERT_TRUE(bus->registerOn(QDBusConnection::sessionBus()));
        boxes.clear();
    }
    void TearDown() override {
        bus.reset();
        if (m_windowMade) destroyWindow();
    }
    TformKavro& createWindow() {
        m_windowMade = true;
        return WindowHarness::createWindow();
    }
    std::unique_ptr<SearchBus> bus;

  private:
    bool m_windowMade = false;
};

TEST_F(DesktopSearchBus, ObjectsImplementTheInterfacesTheDesktopsShip) {
    struct Case {
        const char* path;
        const char* interface;
        const char* file;
    } const cases[] = {
        {kGnomeProviderPath, "org.gnome.Shell.SearchProvider2",
         "org.gnome.ShellSearchProvider2.xml"},
        {kKRunnerPath, "org.kde.krunner1", "kf5_org.kde.krunner1.xml"},
    };
    for (const Case& c : cases) {
        const QString want = shipped(c.file);
        ASSERT_FALSE(want.isEmpty()) << c.file << " is not installed";
        const Call introspect = gdbus({"introspect", "--session", "--xml", "--dest", kSearchBusName,
                                       "--object-path", QLatin1String(c.path)});
        ASSERT_EQ(introspect.exitCode, 0) << introspect.err.toStdString();
        EXPECT_EQ(methodSignatures(introspect.out, QLatin1String(c.interface)),
                  methodSignatures(want, QLatin1String(c.interface)))
            << c.interface;
    }
}

TEST_F(DesktopSearchBus, GnomeShellSearchesAndOpens) {
    struct Case {
        QString method;
        QStringList args;
        QString reply;
    } const cases[] = {
        {"GetInitialResultSet", {"['letters']"}, R"((['C:\\Letters', 'C:\\Old\\Letters'],))"},
        {"GetInitialResultSet", {"['my', 'letters']"}, R"((['C:\\My Letters'],))"},
        {"GetSubsearchResultSet", {"['C:\\\\Letters']", "['letters2']"}, R"((['C:\\letters2'],))"},
        {"GetInitialResultSet", {"['nothing']"}, "(@as [],)"},
        {"GetResultMetas",
         {"['C:\\\\Old\\\\Letters']"},
         QStringLiteral("([{'description': <'%1/Old/Letters'>, 'gicon': <'folder'>, "
                        "'id': <'C:\\\\Old\\\\Letters'>, 'name': <'Letters'>}],)")
             .arg(driveC())},
    };
    for (const Case& c : cases) {
        const Call call = gnome(c.method, c.args);
        EXPECT_EQ(call.out, c.reply) << c.method.toStdString() << " " << call.err.toStdString();
    }

    EXPECT_EQ(gnome("ActivateResult", {R"('C:\\Old\\Letters')", "['letters']", "0"}).out, "()");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !launcher.requests.empty(); }, 5000));
    EXPECT_EQ(launcher.paths(), QStringList{"C:\\Old\\Letters"});
    EXPECT_EQ(parts(window()).opener().history().front(), QStringLiteral("C:\\Old\\Letters"));
    EXPECT_TRUE(window().isHidden());  // opened without bringing the window up
    EXPECT_TRUE(boxes.shown.empty());
}

// A desktop's notification server: records each Notify and answers with a new id.
class FakeNotifications final : public QDBusVirtualObject {
  public:
    struct Notice {
        uint replaces;
        QString body;
    };
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        if (message.member() != QLatin1String("Notify")) return false;
        const QVariantList args = message.arguments();
        notices.push_back(Notice{args.value(1).toUInt(), args.value(4).toString()});
        connection.send(message.createReply(QVariant::fromValue(uint(notices.size()))));
        return true;
    }
    QString introspect(const QString&) const override { return {}; }
    std::vector<Notice> notices;
};

// Another program on the bus, whose calls go out without waiting for their replies.
class BusClient {
  public:
    BusClient()
        : m_connection(QDBusConnection::connectToBus(QDBusConnection::SessionBus,
                                                     QStringLiteral("kavro-test-client"))) {}
    ~BusClient() { QDBusConnection::disconnectFromBus(QStringLiteral("kavro-test-client")); }
    QDBusConnection& connection() { return m_connection; }
    QDBusPendingCall call(const char* path, const char* interface, const QString& method,
                          const QVariantList& args) {
        QDBusMessage message = QDBusMessage::createMethodCall(kSearchBusName, QLatin1String(path),
                                                              QLatin1String(interface), method);
        message.setArguments(args);
        return m_connection.asyncCall(message, 60000);
    }
    // Waits (serving the bus) until every call has its reply; false on a timeout.
    static bool wait(const std::vector<QDBusPendingCall>& calls, int ms = 30000) {
        return QTest::qWaitFor(
            [&] {
                return std::all_of(calls.begin(), calls.end(),
                                   [](const QDBusPendingCall& c) { return c.isFinished(); });
            },
            ms);
    }

  private:
    QDBusConnection m_connection;
};

constexpr char kGnomeInterface[] = "org.gnome.Shell.SearchProvider2";
constexpr char kKRunnerInterface[] = "org.kde.krunner1";

QByteArray fileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Ids that no answer held, of every kind a hostile caller might send, through each way of
// opening: nothing is launched, the history and its file stay as they were, no box shows; a
// folder of the last answer still opens, as an absolute native path.
TEST_F(DesktopSearchBus, ForgedIdsOpenNothingAndLeaveTheHistoryAlone) {
    EXPECT_EQ(gnome("GetInitialResultSet", {"['letters']"}).out,
              R"((['C:\\Letters', 'C:\\Old\\Letters'],))");
    EXPECT_EQ(gnome("GetInitialResultSet", {R"(['C:\\..\\..\\etc'])"}).out, "(@as [],)");
    const QStringList historyBefore = parts(window()).opener().history();
    const QByteArray iniBefore = fileBytes(iniPath());
    BusClient client;
    std::vector<QDBusPendingCall> calls;
    const QString forged[] = {"https://example.org/x",
                              "file:///etc/shadow",
                              "mailto:a@example.org",
                              "/etc/passwd",
                              "/usr/bin/xterm",
                              "/etc",
                              "C:\\..\\..\\etc",
                              "--help",
                              "",
                              "%2Fetc",
                              "C:\\letters2",
                              "C:\\Letters\n/etc"};
    for (const QString& id : forged) {
        calls.push_back(client.call(kGnomeProviderPath, kGnomeInterface, "ActivateResult",
                                    {id, QStringList{id}, 0u}));
        for (const char* action : {"", "terminal"})
            calls.push_back(client.call(kKRunnerPath, kKRunnerInterface, "Run",
                                        {id, QString::fromLatin1(action)}));
    }
    ASSERT_TRUE(BusClient::wait(calls));
    for (const QDBusPendingCall& call : calls) EXPECT_FALSE(call.isError());
    QTest::qWait(200);  // anything queued would have run
    EXPECT_TRUE(launcher.requests.empty()) << launcher.paths().join('|').toStdString();
    EXPECT_EQ(parts(window()).opener().history(), historyBefore);
    EXPECT_EQ(fileBytes(iniPath()), iniBefore);
    EXPECT_TRUE(boxes.shown.empty());
    EXPECT_TRUE(window().isHidden());

    EXPECT_EQ(gnome("ActivateResult", {R"('C:\\Letters')", "['letters']", "0"}).out, "()");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !launcher.requests.empty(); }, 5000));
    EXPECT_EQ(launcher.paths(), QStringList{"C:\\Letters"});
    EXPECT_EQ(SystemLauncher(drives).plan(launcher.requests.front()).argv.last(),
              driveC() + "/Letters");
}

// A flood of launches that start nothing: no box, one notification at once and one that
// sums up the rest when the quiet time is over, each replacing the one before.
TEST_F(DesktopSearchBus, FailedLaunchesAreNotifiedOnceWithoutABox) {
    BusClient server;
    FakeNotifications notifications;
    ASSERT_TRUE(server.connection().registerVirtualObject("/org/freedesktop/Notifications",
                                                          &notifications));
    ASSERT_TRUE(server.connection().registerService("org.freedesktop.Notifications"));
    launcher.outcome = LaunchResult{LaunchResult::Status::ProgramNotStarted, "xdg-open", ENOENT};
    EXPECT_EQ(gnome("GetInitialResultSet", {"['letters']"}).out,
              R"((['C:\\Letters', 'C:\\Old\\Letters'],))");
    BusClient client;
    std::vector<QDBusPendingCall> calls;
    constexpr int kCalls = 300;
    QElapsedTimer flood;
    flood.start();
    for (int i = 0; i < kCalls; ++i) {
        calls.push_back(client.call(kGnomeProviderPath, kGnomeInterface, "ActivateResult",
                                    {QStringLiteral("C:\\Letters"), QStringList(), 0u}));
        calls.push_back(
            client.call(kKRunnerPath, kKRunnerInterface, "Run",
                        {QStringLiteral("C:\\Old\\Letters"), QStringLiteral("terminal")}));
    }
    ASSERT_TRUE(BusClient::wait(calls));
    ASSERT_TRUE(QTest::qWaitFor([&] { return launcher.requests.size() == 2 * kCalls; }, 30000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !notifications.notices.empty(); }, 5000));
    // One at once, then at most one for each quiet time the flood lasted (on a slow machine).
    EXPECT_LE(notifications.notices.size(),
              std::size_t(1 + flood.elapsed() / LaunchNotice::kQuietMs));
    EXPECT_TRUE(boxes.shown.empty());
    EXPECT_TRUE(window().isHidden());

    // The rest in one that replaces the one before; then nothing more.
    QTest::qWait(LaunchNotice::kQuietMs + 1000);
    const std::size_t shown = notifications.notices.size();
    ASSERT_GE(shown, 2u);
    EXPECT_EQ(notifications.notices.back().replaces, uint(shown - 1));
    EXPECT_TRUE(notifications.notices.back().body.contains(QStringLiteral("more like it")))
        << notifications.notices.back().body.toStdString();
    QTest::qWait(LaunchNotice::kQuietMs + 500);
    EXPECT_EQ(notifications.notices.size(), shown);
    EXPECT_TRUE(boxes.shown.empty());
}

// A megabyte of words in one request, from KRunner and from GNOME Shell, is answered as fast
// as its first few words over an index where the words are common.
TEST_F(DesktopSearchBus, AMegabyteQueryIsAnsweredAtOnce) {
    std::vector<std::string> names(20000, "letters-x");
    names.push_back("my letters z");
    writeIndex(indexBytes(names));
    QString query;
    QStringList terms;
    for (int i = 0; i < 128 * 1024; ++i) {
        query += QStringLiteral("letters ");
        terms << QStringLiteral("letters");
    }
    query += QStringLiteral("my");
    terms << QStringLiteral("my");
    BusClient client;
    QElapsedTimer timer;
    timer.start();
    const std::vector<QDBusPendingCall> calls = {
        client.call(kKRunnerPath, kKRunnerInterface, "Match", {query}),
        client.call(kGnomeProviderPath, kGnomeInterface, "GetInitialResultSet", {terms})};
    ASSERT_TRUE(BusClient::wait(calls));
    EXPECT_LT(timer.elapsed(), 1000);
    for (const QDBusPendingCall& call : calls) EXPECT_FALSE(call.isError());
    EXPECT_EQ(gnome("GetInitialResultSet", {"['my', 'letters']"}).out, R"((['C:\\My Letters'],))");
}

TEST_F(DesktopSearchBus, LaunchSearchBringsTheWindowUpWithTheSearchRun) {
    EXPECT_EQ(gnome("LaunchSearch", {"['Letters']", "0"}).out, "()");
    ASSERT_TRUE(QTest::qWaitFor([&] { return window().isVisible(); }, 5000));
    EXPECT_EQ(parts(window()).searchPanel().edit().text(), QStringLiteral("letters"));
    QListWidget& list = parts(window()).searchPanel().list();
    ASSERT_EQ(list.count(), 2);
    EXPECT_EQ(list.item(0)->text(), QStringLiteral("C:\\Letters"));
}

TEST_F(DesktopSearchBus, KRunnerMatchesAndRuns) {
    EXPECT_EQ(krunner("Actions").out,
              "([('terminal', 'Open terminal here', 'utilities-terminal'), "
              "('kavro', 'Open in Kavro', 'io.github.kavro.Kavro')],)");
    const Call match = krunner("Match", {"my letters"});
    EXPECT_EQ(match.out,
              QStringLiteral("([('C:\\\\My Letters', 'Letters', 'folder', 100, 1.0, "
                             "{'subtext': <'%1/My Letters'>, 'urls': <['file://%1/My%20Letters']>}"
                             ")],)")
                  .replace("Letters', 'folder'", "My Letters', 'folder'")
                  .arg(driveC()));
    EXPECT_EQ(krunner("Match", {"nothing"}).out, "(@a(sssida{sv}) [],)");
    // The link of a name that is not UTF-8 carries its own bytes.
    EXPECT_TRUE(krunner("Match", {"caf"})
                    .out.contains(QStringLiteral("'urls': <['file://%1/caf%E9']>").arg(driveC())))
        << krunner("Match", {"caf"}).out.toStdString();

    struct Case {
        const char* action;
        LaunchRequest::Kind kind;
    } const cases[] = {{"", LaunchRequest::Kind::Explorer},
                       {"terminal", LaunchRequest::Kind::Shell}};
    for (const Case& c : cases) {
        launcher.clear();
        EXPECT_EQ(krunner("Run", {R"('C:\\My Letters')", QStringLiteral("'%1'").arg(c.action)}).out,
                  "()");
        ASSERT_TRUE(QTest::qWaitFor([&] { return !launcher.requests.empty(); }, 5000)) << c.action;
        EXPECT_EQ(launcher.requests.front().kind, c.kind) << c.action;
        EXPECT_EQ(launcher.paths(), QStringList{"C:\\My Letters"});
    }
    EXPECT_TRUE(window().isHidden());

    // "Open in Kavro" searches for what was typed.
    krunner("Match", {"Letters"});
    EXPECT_EQ(krunner("Run", {R"('C:\\Letters')", "'kavro'"}).out, "()");
    ASSERT_TRUE(QTest::qWaitFor([&] { return window().isVisible(); }, 5000));
    EXPECT_EQ(parts(window()).searchPanel().edit().text(), QStringLiteral("letters"));
    EXPECT_EQ(parts(window()).searchPanel().list().count(), 2);
}

// The same cuts under the service as a desktop calls it: each costs at most the one answer, and
// the service answers on, without a box.
TEST_F(DesktopSearchBus, FilesCutShortUnderTheServiceCostAtMostOneAnswer) {
    std::vector<std::string> names;
    for (int i = 0; i < 6000; ++i) names.push_back("filler" + std::to_string(i));
    writeIndex(indexBytes(names));
    const std::string index = QFile::encodeName(indexPath()).toStdString();
    writeNameFilter(index);
    const QString found = R"((['C:\\filler5999'],))";
    const QString none = "(@as [],)";
    EXPECT_EQ(gnome("GetInitialResultSet", {"['filler5999']"}).out, found);
    ASSERT_EQ(::truncate(nameFilterPath(index).c_str(), 4096), 0);
    EXPECT_EQ(gnome("GetInitialResultSet", {"['filler5999']"}).out, found);
    EXPECT_EQ(gnome("GetInitialResultSet", {"['filler', '5999']"}).out, found);
    ASSERT_EQ(::truncate(index.c_str(), 4096), 0);
    EXPECT_EQ(gnome("GetInitialResultSet", {"['filler5999']"}).out, none);
    EXPECT_EQ(krunner("Match", {"filler 5999"}).out, "(@a(sssida{sv}) [],)");
    replaceIndex(indexBytes(names));
    EXPECT_EQ(gnome("GetInitialResultSet", {"['filler5999']"}).out, found);
    EXPECT_TRUE(boxes.shown.empty());
}

TEST_F(DesktopSearchBus, MissingIndexAnswersEmptyWithoutABox) {
    QFile::remove(indexPath());
    EXPECT_EQ(gnome("GetInitialResultSet", {"['letters']"}).out, "(@as [],)");
    EXPECT_EQ(krunner("Match", {"letters"}).out, "(@a(sssida{sv}) [],)");
    // A rebuild while the service runs: its folders are found at once.
    replaceIndex(indexBytes({"Fresh"}));
    EXPECT_EQ(gnome("GetInitialResultSet", {"['fresh']"}).out, R"((['C:\\Fresh'],))");
    EXPECT_TRUE(boxes.shown.empty());
    EXPECT_TRUE(window().isHidden());
}

}  // namespace
}  // namespace kavro::test
