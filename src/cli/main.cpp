// kavro-cli: builds, searches and lists the folder index from the command line.
#include <QString>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <exception>
#include <map>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "CliOptions.h"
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

void printLine(const std::string& bytes) {
    std::fwrite(bytes.data(), 1, bytes.size(), stdout);
    std::fputc('\n', stdout);
}

void printError(const std::string& text) { std::fprintf(stderr, "kavro-cli: %s\n", text.c_str()); }

std::string toBytes(const QString& text) {
    const QByteArray bytes = toNativeBytes(text);
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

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
    if (!native) throw IndexError::fromErrno(ENOENT);  // the data folder's drive has no folder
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
    std::fprintf(stderr, "kavro-cli: %llu folders indexed into %s, %llu could not be read\n",
                 static_cast<unsigned long long>(result.folders), request.indexPath.c_str(),
                 static_cast<unsigned long long>(result.unreadable));
    return kExitFound;
}

int runSearch(const CliOptions& options) {
    const std::string needle = lowerName(options.text);
    if (needle.empty()) {
        printError("You MUST specify a search string!");
        return kExitError;
    }
    // A text with a colon is a path the window opens as it stands, without any search.
    if (needle.find(':') != std::string::npos) {
        printLine(needle);
        return kExitFound;
    }
    const std::string file = indexFile(
        options, options.indexFile ? DriveTable() : DriveTable::load(DriveTable::Saving::ReadOnly),
        false);
    MappedIndex index(file);
    ScanOutcome outcome = scanIndex(index.view(), needle, options.full);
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
    for (const auto& entry : keyed) printLine(entry.second);
    return kExitFound;
}

int runPaths(const CliOptions& options) {
    std::optional<DriveTable> drives;
    if (options.native || !options.indexFile)
        drives = driveTable(options, DriveTable::Saving::ReadOnly);
    const std::string file = indexFile(options, drives ? *drives : DriveTable(), false);
    MappedIndex mapped(file);
    const IndexView view = mapped.view();
    std::map<char, bool> unmapped;
    std::size_t pos = 0;
    int32_t parent;
    std::string_view name;
    std::size_t next;
    while (view.recordAt(pos, parent, name, next) && !name.empty()) {
        std::string path = view.folderPath(pos);
        if (options.native) {
            const std::optional<QString> native = NativePath(fromNativeBytes(path), *drives);
            if (native)
                path = toBytes(*native);
            else
                unmapped[path.empty() ? '?' : path[0]] = true;
        }
        printLine(path);
        pos = next;
    }
    for (const auto& entry : unmapped)
        printError(std::string("drive ") + entry.first +
                   ": has no folder; its paths are shown as stored");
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
            case CliOptions::Command::Build:
                return runBuild(*options);
            case CliOptions::Command::Search:
                return runSearch(*options);
            case CliOptions::Command::Paths:
                return runPaths(*options);
        }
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
