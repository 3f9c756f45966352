// kavro-cli: builds, searches and lists the folder index from the command line.
#include <signal.h>
#include <sys/signalfd.h>
#include <sys/stat.h>

#include <QString>
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <map>
#include <memory>
#include <new>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "CliOptions.h"
#include "KavroVersion.h"
#include "index/ExcludeRules.h"
#include "index/IndexBuilder.h"
#include "index/IndexDrives.h"
#include "index/IndexError.h"
#include "index/IndexFile.h"
#include "platform/DataFolder.h"
#include "platform/DriveTable.h"
#include "platform/ExcludeTable.h"
#include "platform/IndexFolders.h"
#include "platform/PathCodec.h"
#include "platform/PathOrder.h"
#include "search/SearchAnswer.h"
#include "settings/GeneralSettings.h"
#include "settings/SettingsStore.h"
#include "settings/WorkPlaces.h"
#include "watch/IndexKeeper.h"
#include "watch/WatchLock.h"
#include "watch/WatchLoop.h"

namespace kavro {
namespace {

constexpr int kExitFound = 0;
constexpr int kExitError = 2;

void printError(const std::string& text) { std::fprintf(stderr, "kavro-cli: %s\n", text.c_str()); }

// A failure whose text is a whole sentence with its advice, printed as it stands.
class CliFailure : public std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Prints folders one per line, or each ended by a NUL byte, as paths of this system unless the
// drive form is asked for. A folder whose drive has no folder in the table is printed as stored;
// finish() names each such drive once.
class FolderPrinter final {
  public:
    explicit FolderPrinter(const CliOptions& options)
        : m_native(!options.driveForm), m_end(options.nulTerminated ? '\0' : '\n') {}

    bool native() const { return m_native; }

    // A path kept as text (the window's lists, a typed path), placed through the drive table.
    void print(const QString& stored, const DriveTable& drives) {
        if (!m_native) return write(toNativeString(stored));
        const std::optional<QString> native = NativePath(stored, drives);
        if (!native) m_unmapped.insert(stored[0].toUpper().toLatin1());  // a letter without folder
        write(toNativeString(native ? *native : stored));
    }
    // A folder of the index: stored, its drive-form path; native, the path its record chain
    // gives through the index's drive table (none when its drive has no folder there).
    void printHit(const std::string& stored, const std::optional<std::string>& native) {
        if (!m_native) return write(stored);
        if (!native) m_unmapped.insert(static_cast<char>(std::toupper(stored[0])));
        write(native ? *native : stored);
    }

    void finish() const {
        for (const char letter : m_unmapped)
            printError(std::string("drive ") + letter +
                       ": has no folder; its paths are shown as stored");
    }

  private:
    void write(const std::string& bytes) const {
        std::fwrite(bytes.data(), 1, bytes.size(), stdout);
        std::fputc(m_end, stdout);
    }

    bool m_native;
    char m_end;
    std::set<char> m_unmapped;
};

// Settings and the drive table live in the settings base folder; without HOME (or an absolute
// XDG_CONFIG_HOME) there is none, and nothing is read from or written to the current folder.
void requireSettingsFolder() {
    if (kavroFolder(BaseFolder::Config).isEmpty() || kavroFolder(BaseFolder::Data).isEmpty())
        throw std::runtime_error(
            "HOME is not set, so there is no settings or data folder; set HOME, or give --index "
            "and --drive");
}

// A command works from the settings file or not at all: defaults in place of a file that could
// not be read would answer for settings the user does not have.
void requireReadable(const SettingsStore& store) {
    if (!store.fileProblem().isEmpty())
        throw std::runtime_error(toNativeString(store.fileProblem()));
}

// The drive table for this run: the --drive options when given, else drives.ini. A command that
// only reads uses the table drives.ini would get, without writing it.
DriveTable driveTable(const CliOptions& options, DriveTable::Saving saving) {
    if (options.drives.empty()) {
        requireSettingsFolder();
        const QString problem = DriveTable::readProblem(DriveTable::defaultIniPath());
        if (!problem.isEmpty()) throw CliFailure(toNativeString(problem));
        return DriveTable::load(saving);
    }
    DriveTable table;
    for (const auto& [letter, folder] : options.drives)
        table.set(QChar::fromLatin1(letter), fromNativeBytes(folder));
    return table;
}

// DataPath + "Kavro.dat" in native form, or the --index file. The data folder is created only
// for a build.
std::string indexFile(const CliOptions& options, const DriveTable& drives, bool forBuild) {
    if (options.indexFile) return *options.indexFile;
    requireSettingsFolder();
    SettingsStore store;
    requireReadable(store);
    const std::optional<QString> stored = readDataPath(store);
    const QString dataPath = stored ? *stored : defaultDataPath(drives, forBuild);
    const std::optional<QString> native = indexFileOf(dataPath, drives);
    if (!native)
        throw CliFailure("the data folder " + toNativeString(dataPath) + " lies on drive " +
                         toNativeString(dataPath.left(1).toUpper()) +
                         ", which has no folder in the drive table");
    return toNativeString(*native);
}

// The [Exclude] lists of the drive table with the --exclude options of this run added; key, when
// given, gets the lists as one text. quiet leaves out the notes a first run has given.
ExcludeRules excludeRules(const CliOptions& options, std::string* key = nullptr,
                          bool quiet = false) {
    QString error;
    std::optional<ExcludeLists> lists = readExcludeLists(DriveTable::defaultIniPath(), error);
    if (!lists) throw IndexError(EINVAL, toNativeString(error));
    if (!quiet)
        for (const QString& note : lists->notes) printError(toNativeString(note));
    lists->names.insert(lists->names.end(), options.excludeNames.begin(),
                        options.excludeNames.end());
    lists->paths.insert(lists->paths.end(), options.excludePaths.begin(),
                        options.excludePaths.end());
    if (key)
        for (const auto* list : {&lists->names, &lists->paths})
            for (const std::string& entry : *list) *key += entry + '\n';
    std::vector<std::string> missing;
    ExcludeRules rules = ExcludeRules::fromLists(lists->names, lists->paths, &missing);
    if (!quiet)
        for (const std::string& path : missing)
            printError("excluded folder " + path + " does not exist; nothing is left out for it");
    return rules;
}

// Whether a build of these Drives letters indexes the drive: any case of the letter counts.
bool ticked(const QString& drives, QChar letter) {
    return drives.contains(letter, Qt::CaseInsensitive);
}

// What a build says of a drive it leaves out because its folder is missing. Neither the
// settings nor the drive table change; the letter is tried again at the next build.
std::string missingDriveNote(const DriveTable& drives, QChar letter, bool fromSettings) {
    const std::string name = std::string("drive ") + letter.toUpper().toLatin1() + ":";
    const std::optional<QString> folder = drives.folderFor(letter);
    std::string text = folder ? name + " (" + toNativeString(*folder) + ") cannot be opened"
                              : name + " has no folder in the drive table";
    text += "; this build leaves it out";
    if (fromSettings)
        text += ", and the Drives setting keeps it ('kavro-cli drives --remove " +
                std::string(1, letter.toUpper().toLatin1()) + "' unticks it)";
    return text;
}

// The letters a build from the settings leaves out although the drive table gives them a
// folder, named on one line, so that a line added to drives.ini does not go unnoticed.
void noteUnticked(const DriveTable& drives, const QString& ticks) {
    std::string letters;
    for (const DriveEntry& entry : drives.entries()) {
        if (ticked(ticks, entry.letter) || !drives.driveExists(entry.letter)) continue;
        if (!letters.empty()) letters += ", ";
        letters += entry.letter.toLatin1();
    }
    if (!letters.empty())
        printError("leaving out " + letters +
                   " of the drive table (not ticked in the Drives setting; 'kavro-cli drives "
                   "--add LETTER' ticks one)");
}

// What a build from these options writes; drives and exclude must outlive it. quiet leaves out
// the notes a first run has given.
BuildRequest buildRequest(const CliOptions& options, const DriveTable& drives,
                          const ExcludeRules& exclude, bool quiet) {
    BuildRequest request;
    if (options.drives.empty()) {
        requireSettingsFolder();
        SettingsStore store;
        requireReadable(store);
        request.drives = toNativeString(General::Drives.read(store));
    } else {
        for (const auto& entry : options.drives) request.drives.push_back(entry.first);
    }
    request.indexPath = indexFile(options, drives, true);
    request.threads = options.threads;
    request.exclude = &exclude;
    request.resolveDrive = [&drives](char letter) -> std::optional<std::string> {
        const std::optional<QString> folder = drives.folderFor(QChar::fromLatin1(letter));
        if (!folder) return std::nullopt;
        return toNativeString(*folder);
    };
    const bool fromSettings = options.drives.empty();
    request.onMissingDrive = [&drives, fromSettings](char letter) {
        printError(missingDriveNote(drives, QChar::fromLatin1(letter), fromSettings));
    };
    if (fromSettings && !quiet) noteUnticked(drives, fromNativeBytes(request.drives));
    return request;
}

// The refusal of a build --drive that would replace the window's index.
void requireIndexForDrives(const CliOptions& options, const char* command) {
    if (!options.drives.empty() && !options.indexFile) {
        requireSettingsFolder();
        throw CliFailure(std::string(command) +
                         " --drive needs --index FILE: an index of other folders than the drive "
                         "table's does not replace the window's index unasked (give the window's "
                         "index file as FILE to replace it)");
    }
}

// Keeps the index current until a signal ends it: each update reads the settings and the drive
// table again, so a changed configuration is walked anew. KAVRO_WATCH_LIMIT lowers the number of
// folder watches (for tests).
int runWatch(const CliOptions& options) {
    requireIndexForDrives(options, "watch");
    std::string indexPath;
    {
        const DriveTable drives = driveTable(options, DriveTable::Saving::Save);
        indexPath = indexFile(options, drives, true);
    }
    std::string refusal;
    const std::optional<WatchLock> lock = WatchLock::take(indexPath, refusal);
    if (!lock) throw CliFailure(refusal);
    // SIGINT, SIGTERM and SIGHUP end the watcher between two updates, never during one.
    sigset_t stop;
    sigemptyset(&stop);
    for (const int s : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&stop, s);
    ::pthread_sigmask(SIG_BLOCK, &stop, nullptr);
    const int stopFd = ::signalfd(-1, &stop, SFD_CLOEXEC);
    if (stopFd < 0) throw IndexError::fromErrno(errno);

    bool first = true;
    const auto read = [&]() {
        struct Kept {
            DriveTable drives;
            ExcludeRules exclude;
        };
        auto kept = std::make_shared<Kept>();
        kept->drives = driveTable(options, DriveTable::Saving::Save);
        WatchPass pass;
        pass.configuration = "";
        kept->exclude = excludeRules(options, &pass.configuration, !first);
        pass.request = buildRequest(options, kept->drives, kept->exclude, !first);
        first = false;
        pass.configuration += pass.request.indexPath + '\n' + pass.request.drives + '\n';
        for (const char letter : pass.request.drives)
            pass.configuration += pass.request.resolveDrive(letter).value_or(std::string()) + '\n';
        // The recent and pinned folders: where the user works, so where folders change.
        if (!kavroFolder(BaseFolder::Config).isEmpty()) pass.places = workPlaces(kept->drives);
        pass.keep = kept;
        return pass;
    };
    Watcher::Options watchOptions;
    watchOptions.interval = std::chrono::seconds(options.interval);
    if (const char* limit = std::getenv("KAVRO_WATCH_LIMIT"))
        watchOptions.watchLimit = static_cast<std::size_t>(std::strtoul(limit, nullptr, 10));
    Watcher watcher(
        read, [](const std::string& line) { printError("watch: " + line); }, watchOptions);
    watcher.run(stopFd);
    ::close(stopFd);
    return kExitFound;
}

int runBuild(const CliOptions& options) {
    // The window searches the index of its own drive table; one of other folders goes elsewhere
    // unless the user names the window's index file himself.
    requireIndexForDrives(options, "build");
    removeRunningBuildFileOnTermination();
    const DriveTable drives = driveTable(options, DriveTable::Saving::Save);
    const ExcludeRules exclude = excludeRules(options);
    BuildRequest request = buildRequest(options, drives, exclude, false);
    const BuildResult result = RebuildIndex(request);
    if (!result.warning.empty()) printError(result.warning);
    std::fprintf(stderr, "kavro-cli: %llu folders indexed into %s, %llu could not be read\n",
                 static_cast<unsigned long long>(result.folders), request.indexPath.c_str(),
                 static_cast<unsigned long long>(result.unreadable));
    return kExitFound;
}

// The drive table of a command that only reads, read when first needed: for the index file's
// place (no --index), for native output of an index that keeps no table of its own, and for
// typed and stored paths.
class ReadingDrives final {
  public:
    explicit ReadingDrives(const CliOptions& options) : m_options(options) {}
    const DriveTable& table() {
        if (!m_table) m_table = driveTable(m_options, DriveTable::Saving::ReadOnly);
        return *m_table;
    }

  private:
    const CliOptions& m_options;
    std::optional<DriveTable> m_table;
};

// The index of a command that reads it; a missing file says where it was looked for and how to
// make it.
class ReadIndex final {
  public:
    ReadIndex(const CliOptions& options, ReadingDrives& drives)
        : m_file(place(options, drives)), m_mapped(open(m_file, options)) {}
    IndexView view() const { return m_mapped.view(); }
    const NameFilter* filter() const { return m_mapped.filter(); }

    // Where the index's folders are: the --drive options when given, else the table the build
    // kept beside the index, else (an index of an older build) the drive table.
    IndexDrives folders(const CliOptions& options, ReadingDrives& drives) const {
        if (!options.drives.empty()) return foldersOf(drives.table());
        return indexFolders(m_file, m_mapped.identity(),
                            [&drives]() -> const DriveTable& { return drives.table(); });
    }

  private:
    // Placed without the drive table where it needs none (drives::indexFileWithoutTable).
    static std::string place(const CliOptions& options, ReadingDrives& drives) {
        if (options.indexFile) return *options.indexFile;
        requireSettingsFolder();
        SettingsStore store;
        requireReadable(store);
        const std::optional<QString> stored = readDataPath(store);
        if (const std::optional<std::string> file = drives::indexFileWithoutTable(
                stored ? std::optional<std::string>(toNativeString(*stored)) : std::nullopt))
            return *file;
        return indexFile(options, drives.table(), false);
    }
    static const std::string& open(const std::string& file, const CliOptions& options) {
        struct stat st;
        if (::stat(file.c_str(), &st) != 0 && errno == ENOENT) {
            const std::string build =
                options.indexFile ? "kavro-cli build --index " + file : "kavro-cli build";
            throw CliFailure("no index at " + file + "; run '" + build + "' first");
        }
        return file;
    }

    std::string m_file;
    MappedIndex m_mapped;
};

// --full or --no-full; else the stored FullSearch, which sets the window's "full search" box
// at its start. Without a settings folder there is no stored value.
bool fullSearch(const CliOptions& options) {
    if (options.full) return *options.full;
    if (kavroFolder(BaseFolder::Config).isEmpty()) return General::FullSearch.defaultValue();
    SettingsStore store;
    return General::FullSearch.read(store);
}

int runSearch(const CliOptions& options) {
    SearchQuery query{options.text};
    ReadingDrives drives(options);
    FolderPrinter printer(options);
    if (const std::optional<SearchAnswer> early = answerWithoutIndex(query)) {
        if (early->outcome == SearchOutcome::Empty) {
            printError(std::string(outcomeMessage(early->outcome)));
            return exitCode(early->outcome);
        }
        // A path the window opens as it stands, without any search.
        printer.print(fromNativeBytes(early->typedPath),
                      printer.native() ? drives.table() : DriveTable());
        printer.finish();
        return exitCode(early->outcome);
    }
    const ReadIndex index(options, drives);
    query.fullSearch = fullSearch(options);
    const SearchAnswer answer = answerSearch(index.view(), index.filter(), query, PathOrder());
    if (const std::string_view message = outcomeMessage(answer.outcome); !message.empty()) {
        printError(std::string(message));
        return exitCode(answer.outcome);
    }
    const IndexDrives folders = printer.native() ? index.folders(options, drives) : IndexDrives();
    for (const SearchHit& hit : answer.hits)
        printer.printHit(hit.path, printer.native() ? folders.nativePath(index.view(), hit.position)
                                                    : std::nullopt);
    printer.finish();
    return exitCode(answer.outcome);
}

int runPaths(const CliOptions& options) {
    ReadingDrives drives(options);
    const ReadIndex index(options, drives);
    const IndexView view = index.view();
    FolderPrinter printer(options);
    const IndexDrives folders = printer.native() ? index.folders(options, drives) : IndexDrives();
    view.forEachFolder([&](std::size_t position, const std::string& path) {
        printer.printHit(path,
                         printer.native() ? folders.nativePath(view, position) : std::nullopt);
    });
    printer.finish();
    return kExitFound;
}

// history: the ten recent folders; pinned: P1 to P5. Both only read the settings, which the
// window owns: an empty or missing slot is skipped, nothing is written back.
int runQuickList(const CliOptions& options, const QString& section, int entries) {
    requireSettingsFolder();
    ReadingDrives drives(options);
    FolderPrinter printer(options);
    SettingsStore store;
    requireReadable(store);
    for (int n = 1; n <= entries; ++n) {
        const QString folder = store.ReadString(section, entryName(n), QString());
        if (folder.isEmpty() || folder == kMissingMarker) continue;
        printer.print(folder, printer.native() ? drives.table() : DriveTable());
    }
    printer.finish();
    return kExitFound;
}

// The drive table's letters, "L<TAB>FOLDER" a line, for the shell completions of --drive.
int runCompleteDrives() {
    requireSettingsFolder();
    // Nothing to offer from a table that cannot be read (a pipe in its place would hold the
    // shell); the completion stays quiet.
    if (!DriveTable::readProblem(DriveTable::defaultIniPath()).isEmpty()) return kExitError;
    for (const DriveEntry& entry : DriveTable::load(DriveTable::Saving::ReadOnly).entries())
        std::printf("%c\t%s\n", entry.letter.toLatin1(), toNativeString(entry.folder).c_str());
    return kExitFound;
}

// The drive table with the letters a build indexes ("C  indexed      /"), or --add and --remove
// ticking and unticking letters in the Drives setting. The letters are kept in the order the
// Properties dialog saves them; as there, only a letter of the drive table whose folder can be
// opened is ticked. The window reads the setting at its start.
int runDrives(const CliOptions& options) {
    requireSettingsFolder();
    const bool changes = !options.driveChanges.empty();
    const DriveTable table =
        DriveTable::load(changes ? DriveTable::Saving::Save : DriveTable::Saving::ReadOnly);
    SettingsStore store;
    const QString stored = General::Drives.read(store);
    if (!changes) {
        std::map<QChar, std::optional<QString>> letters;
        for (const DriveEntry& entry : table.entries()) letters[entry.letter] = entry.folder;
        for (const QChar letter : stored)
            if (letter.isLetter() && !letters.count(letter.toUpper()))
                letters[letter.toUpper()] = std::nullopt;
        for (const auto& [letter, folder] : letters) {
            const std::string where = !folder ? "(no folder in drives.ini)"
                                      : table.driveExists(letter)
                                          ? toNativeString(*folder)
                                          : toNativeString(*folder) + " (cannot be opened)";
            std::printf("%c  %-11s  %s\n", letter.toLatin1(),
                        ticked(stored, letter) ? "indexed" : "not indexed", where.c_str());
        }
        return kExitFound;
    }
    // Every letter is checked before anything is written or said.
    QString drives = stored;
    std::vector<std::string> notes;
    bool changed = false;
    for (const auto& [add, byte] : options.driveChanges) {
        const QChar letter = QChar::fromLatin1(byte);
        const std::string name = std::string("drive ") + byte + ":";
        if (add && ticked(drives, letter)) {
            notes.push_back(name + " is ticked already");
        } else if (add) {
            const std::optional<QString> folder = table.folderFor(letter);
            if (!folder || letter == QLatin1Char('A') || letter == QLatin1Char('B'))
                throw CliFailure(
                    name + " has no folder in " + toNativeString(DriveTable::defaultIniPath()) +
                    "; add a line such as " + byte + "=/media/data under [Drives] first");
            if (!table.driveExists(letter))
                throw CliFailure(name + " (" + toNativeString(*folder) +
                                 ") cannot be opened; nothing was changed");
            drives += letter;
            changed = true;
            notes.push_back(name + " (" + toNativeString(*folder) +
                            ") ticked; 'kavro-cli build' indexes it");
        } else if (!ticked(drives, letter)) {
            notes.push_back(name + " was not ticked");
        } else {
            drives.remove(letter, Qt::CaseInsensitive);
            changed = true;
            notes.push_back(name + " unticked; the next build leaves it out");
        }
    }
    if (changed) {
        std::sort(drives.begin(), drives.end(), driveLetterBefore);
        General::Drives.write(store, drives);
    }
    for (const std::string& note : notes) printError(note);
    return kExitFound;
}

// Every failure ends as one line "kavro-cli: <message>." and exit code 2; a build's temporary
// file goes with the unwinding.
int run(int argc, char** argv) {
    try {
        const std::vector<std::string> args(argv + 1, argv + argc);
        std::string error;
        const std::optional<CliOptions> options = parseCliOptions(args, error);
        if (!options) {
            printError(error);
            std::fputs(kCliUsage, stderr);
            return kExitError;
        }
        switch (options->command) {
            case CliOptions::Command::Help:
                std::fputs(kCliUsage, stdout);
                return kExitFound;
            case CliOptions::Command::Version:
                std::puts("kavro-cli " KAVRO_VERSION);
                return kExitFound;
            case CliOptions::Command::CompleteDrives:
                return runCompleteDrives();
            case CliOptions::Command::Build:
                return runBuild(*options);
            case CliOptions::Command::Search:
                return runSearch(*options);
            case CliOptions::Command::Paths:
                return runPaths(*options);
            case CliOptions::Command::History:
                return runQuickList(*options, kSectionHistory, 10);
            case CliOptions::Command::Pinned:
                return runQuickList(*options, kSectionPermanentHistory, 5);
            case CliOptions::Command::Drives:
                return runDrives(*options);
            case CliOptions::Command::Watch:
                return runWatch(*options);
        }
    } catch (const CliFailure& e) {
        printError(e.what());
    } catch (const std::bad_alloc&) {
        printError(ioErrorText(ENOMEM) + ".");
    } catch (const std::exception& e) {
        printError(std::string(e.what()) + ".");  // IndexError and StoreError among them
    }
    return kExitError;
}

}  // namespace
}  // namespace kavro

int main(int argc, char** argv) {
    static char buffer[1 << 16];
    std::setvbuf(stdout, buffer, _IOFBF, sizeof buffer);
    const int code = kavro::run(argc, argv);
    if (std::fflush(stdout) != 0) return 2;  // e.g. a full disk behind a redirection
    return code;
}
