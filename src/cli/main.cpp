// kavro-cli: builds, searches and lists the folder index from the command line.
#include <sys/stat.h>

#include <QString>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <exception>
#include <new>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "CliOptions.h"
#include "KavroVersion.h"
#include "index/ExcludeRules.h"
#include "index/IndexBuilder.h"
#include "index/IndexError.h"
#include "index/IndexFile.h"
#include "index/IndexSearch.h"
#include "index/NameKey.h"
#include "platform/DataFolder.h"
#include "platform/DriveTable.h"
#include "platform/ExcludeTable.h"
#include "platform/PathCodec.h"
#include "platform/PathOrder.h"
#include "settings/GeneralSettings.h"
#include "settings/SettingsStore.h"

namespace kavro {
namespace {

constexpr int kExitFound = 0;
constexpr int kExitNothing = 1;
constexpr int kExitError = 2;
constexpr int kExitTooMany = 3;

void printError(const std::string& text) { std::fprintf(stderr, "kavro-cli: %s\n", text.c_str()); }

// A failure whose text is a whole sentence with its advice, printed as it stands.
class CliFailure : public std::runtime_error {
    using std::runtime_error::runtime_error;
};

std::string toBytes(const QString& text) {
    const QByteArray bytes = toNativeBytes(text);
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

// Prints folders one per line, or each ended by a NUL byte, as paths of this system unless the
// drive form is asked for. A folder whose drive has no folder in the table is printed as stored;
// finish() names each such drive once.
class FolderPrinter final {
  public:
    FolderPrinter(const CliOptions& options, const DriveTable& drives)
        : m_drives(drives),
          m_native(!options.driveForm),
          m_end(options.nulTerminated ? '\0' : '\n') {}

    void print(const QString& stored) {
        if (!m_native) return write(toBytes(stored));
        const std::optional<QString> native = NativePath(stored, m_drives);
        if (!native) m_unmapped.insert(stored[0].toUpper().toLatin1());  // a letter without folder
        write(toBytes(native ? *native : stored));
    }
    void print(const std::string& stored) {
        if (!m_native) return write(stored);
        print(fromNativeBytes(stored));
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

    const DriveTable& m_drives;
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

// The drive table for this run: the --drive options when given, else drives.ini. A command that
// only reads uses the table drives.ini would get, without writing it.
DriveTable driveTable(const CliOptions& options, DriveTable::Saving saving) {
    if (options.drives.empty()) {
        requireSettingsFolder();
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
    const std::optional<QString> stored = readDataPath(store);
    const QString dataPath = stored ? *stored : defaultDataPath(drives, forBuild);
    const std::optional<QString> native =
        NativePath(dataPath + QStringLiteral("Kavro.dat"), drives);
    if (!native)
        throw CliFailure("the data folder " + toBytes(dataPath) + " lies on drive " +
                         toBytes(dataPath.left(1).toUpper()) +
                         ", which has no folder in the drive table");
    return toBytes(*native);
}

// The [Exclude] lists of the drive table with the --exclude options of this run added.
ExcludeRules excludeRules(const CliOptions& options) {
    QString error;
    std::optional<ExcludeLists> lists = readExcludeLists(DriveTable::defaultIniPath(), error);
    if (!lists) throw IndexError(EINVAL, toBytes(error));
    lists->names.insert(lists->names.end(), options.excludeNames.begin(),
                        options.excludeNames.end());
    lists->paths.insert(lists->paths.end(), options.excludePaths.begin(),
                        options.excludePaths.end());
    std::vector<std::string> missing;
    ExcludeRules rules = ExcludeRules::fromLists(lists->names, lists->paths, &missing);
    for (const std::string& path : missing)
        printError("excluded folder " + path + " does not exist; nothing is left out for it");
    return rules;
}

int runBuild(const CliOptions& options) {
    removeRunningBuildFileOnTermination();
    const DriveTable drives = driveTable(options, DriveTable::Saving::Save);
    const ExcludeRules exclude = excludeRules(options);
    BuildRequest request;
    if (options.drives.empty()) {
        requireSettingsFolder();
        SettingsStore store;
        request.drives = toBytes(General::Drives.read(store));
    } else {
        for (const auto& entry : options.drives) request.drives.push_back(entry.first);
    }
    request.indexPath = indexFile(options, drives, true);
    request.threads = options.threads;
    request.exclude = &exclude;
    request.resolveDrive = [&drives](char letter) -> std::optional<std::string> {
        const std::optional<QString> folder = drives.folderFor(QChar::fromLatin1(letter));
        if (!folder) return std::nullopt;
        return toBytes(*folder);
    };
    request.onMissingDrive = [](char letter) {
        std::fprintf(stderr, "%s\n", missingDriveMessage(letter).c_str());
    };
    const BuildResult result = RebuildIndex(request);
    if (!result.warning.empty()) printError(result.warning);
    std::fprintf(stderr, "kavro-cli: %llu folders indexed into %s, %llu could not be read\n",
                 static_cast<unsigned long long>(result.folders), request.indexPath.c_str(),
                 static_cast<unsigned long long>(result.unreadable));
    return kExitFound;
}

// The drive table a command that only reads needs: for the index file's place (no --index) and
// for native output (no --drive-form).
DriveTable readingDriveTable(const CliOptions& options) {
    if (options.indexFile && options.driveForm) return DriveTable();
    return driveTable(options, DriveTable::Saving::ReadOnly);
}

// The index of a command that reads it; a missing file says where it was looked for and how to
// make it.
class ReadIndex final {
  public:
    ReadIndex(const CliOptions& options, const DriveTable& drives)
        : m_file(indexFile(options, drives, false)), m_mapped(open(m_file, options)) {}
    IndexView view() const { return m_mapped.view(); }
    const NameFilter* filter() const { return m_mapped.filter(); }

  private:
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

int runSearch(const CliOptions& options) {
    const std::string needle = lowerName(options.text);
    if (needle.empty()) {
        printError("You MUST specify a search string!");
        return kExitError;
    }
    const DriveTable drives = readingDriveTable(options);
    FolderPrinter printer(options, drives);
    // A text with a colon is a path the window opens as it stands, without any search.
    if (needle.find(':') != std::string::npos) {
        printer.print(needle);
        printer.finish();
        return kExitFound;
    }
    const ReadIndex index(options, drives);
    ScanOutcome outcome = scanIndex(index.view(), needle, options.full, index.filter());
    switch (outcome.code) {
        case kNothingFound:
            printError("Folder NOT found, sorry");
            return kExitNothing;
        case kTooMany:
            printError("To many folders found, try again!");
            return kExitTooMany;
        default:
            break;
    }
    // The result list's order.
    std::vector<std::pair<QString, std::string>> keyed;
    for (std::string& p : outcome.paths) keyed.emplace_back(fromNativeBytes(p), std::move(p));
    const PathOrder order;
    std::sort(keyed.begin(), keyed.end(),
              [&order](const auto& a, const auto& b) { return order(a.first, b.first); });
    for (const auto& entry : keyed) printer.print(entry.second);
    printer.finish();
    return kExitFound;
}

int runPaths(const CliOptions& options) {
    const DriveTable drives = readingDriveTable(options);
    const ReadIndex index(options, drives);
    const IndexView view = index.view();
    FolderPrinter printer(options, drives);
    view.forEachFolderPath([&printer](const std::string& path) { printer.print(path); });
    printer.finish();
    return kExitFound;
}

// history: the ten recent folders; pinned: P1 to P5. Both only read the settings, which the
// window owns: an empty or missing slot is skipped, nothing is written back.
int runQuickList(const CliOptions& options, const QString& section, int entries) {
    requireSettingsFolder();
    const DriveTable drives = readingDriveTable(options);
    FolderPrinter printer(options, drives);
    SettingsStore store;
    for (int n = 1; n <= entries; ++n) {
        const QString folder = store.ReadString(section, entryName(n), QString());
        if (!folder.isEmpty() && folder != kMissingMarker) printer.print(folder);
    }
    printer.finish();
    return kExitFound;
}

// The drive table's letters, "L<TAB>FOLDER" a line, for the shell completions of --drive.
int runCompleteDrives() {
    requireSettingsFolder();
    for (const DriveEntry& entry : DriveTable::load(DriveTable::Saving::ReadOnly).entries())
        std::printf("%c\t%s\n", entry.letter.toLatin1(), toBytes(entry.folder).c_str());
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
