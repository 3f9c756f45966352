// kavro-cli: the command-line tool's front. It answers the everyday search itself, without
// loading Qt (whose start-up costs more than the scan of a large index), and hands every other
// command, and every search it cannot answer exactly as the full program would, to the full
// program (kavro-cli-qt) with the same arguments. What it answers is what the full program prints:
// it uses the same option parser, index search, settings and drive rules (drives/), and whenever
// a value might be read, placed or ordered differently (a settings file it does not read exactly,
// a drive that only the mount table could give a folder, a data folder whose backslashes may
// belong to a name, a path whose names may be typed in another case than on disk, an order that
// depends on the locale's collation, any error) it hands over before printing anything. The hits
// are placed as the full program places them: from their records, through the drive table the
// build kept beside the index, or the drive table for an index that keeps none.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <exception>
#include <iterator>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "CliOptions.h"
#include "FrontOrder.h"
#include "drives/DataPlace.h"
#include "drives/DriveLetters.h"
#include "drives/NativePath.h"
#include "index/IndexDrives.h"
#include "index/MappedIndex.h"
#include "ini/IniFile.h"
#include "search/SearchAnswer.h"
#include "text/NameCodec.h"

namespace kavro {
namespace {

// Not answered here: the full program decides.
struct HandOver {};

bool exists(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

IniFile readIni(const std::string& path) {
    std::optional<IniFile> ini = IniFile::load(path);
    if (!ini) throw HandOver{};  // the full program says what is wrong with the file
    return std::move(*ini);
}

// A folder or file of the settings or the data folder (drives/DataPlace.h); without such a
// folder (no HOME) the full program explains.
std::string placed(std::string path) {
    if (path.empty()) throw HandOver{};
    return path;
}

// Where each drive letter's folder is: the --drive options, or the drive table's [Drives] lines.
class Drives final {
  public:
    explicit Drives(const CliOptions& options) {
        if (!options.drives.empty()) {
            m_fromOptions = true;
            for (const auto& [letter, folder] : options.drives)
                m_given[drives::upperLetter(letter)] = folder;
        }
    }

    // The folder of a letter; none when it has none. A letter the table has no line for hands
    // over: the full program may give it a newly mounted filesystem.
    std::optional<std::string> folderFor(char letter) {
        letter = drives::upperLetter(letter);
        if (!m_fromOptions) load(letter);
        const drives::Folders& folders = m_fromOptions ? m_given : m_lines.folders();
        const auto it = folders.find(letter);
        if (it == folders.end()) return std::nullopt;
        return it->second;
    }

    // This table in the form the shared rules take it.
    drives::FolderOf folderOf() {
        return [this](char letter) { return folderFor(letter); };
    }

  private:
    // Only the two lines of the letter are read: the rest of the table may hold what the
    // reader declines.
    void load(char letter) {
        if (m_looked.count(letter)) return;
        m_looked.insert(letter);
        if (!m_table) {
            const std::string path = placed(drives::driveTableFile());
            if (!exists(path)) throw HandOver{};  // made from the mount table
            m_table = readIni(path);
        }
        // "H" before "h", as QSettings lists them.
        for (const char key : {letter, static_cast<char>(letter | 0x20)}) {
            std::u16string text;
            switch (m_table->value("Drives", std::string(1, key), text)) {
                case IniFile::Found::Unsure:
                    throw HandOver{};
                case IniFile::Found::Missing:
                    continue;
                case IniFile::Found::Value:
                    break;
            }
            m_lines.take(std::string(1, key), textToBytes(text));
            if (m_lines.folders().count(letter)) return;
        }
        if (!m_lines.reserves(letter)) throw HandOver{};
    }

    bool m_fromOptions = false;
    drives::Folders m_given;
    std::optional<IniFile> m_table;
    std::set<char> m_looked;
    drives::DriveLines m_lines;
};

// The settings file, read once.
const IniFile& settingsFile() {
    static const IniFile ini = readIni(placed(drives::settingsFile()));
    return ini;
}

// --full or --no-full, else the stored FullSearch in the two forms the settings store writes
// ("1", "0"); any other text hands over, since the store decodes integers its own way.
bool fullSearch(const CliOptions& options) {
    if (options.full) return *options.full;
    std::u16string text;
    switch (settingsFile().value("", "FullSearch", text)) {
        case IniFile::Found::Missing:
            return false;
        case IniFile::Found::Value:
            if (text == u"0" || text == u"1") return text == u"1";
            break;
        case IniFile::Found::Unsure:
            break;
    }
    throw HandOver{};
}

// The native path of each hit, from its record chain: through the --drive options when given,
// else through the table the build kept beside the index, else (an index of an older build)
// through the drive table. None for a hit whose drive has no folder.
std::vector<std::optional<std::string>> nativePaths(const MappedIndex& index,
                                                    const std::string& file,
                                                    const std::vector<SearchHit>& hits,
                                                    const CliOptions& options, Drives& drives) {
    // The table's folders of the hits' letters only: a letter the table has no line for hands
    // over.
    const auto tableFolders = [&] {
        IndexDrives::Folders folders;
        for (const SearchHit& hit : hits) {
            const char letter = drives::upperLetter(hit.path[0]);
            if (folders.count(letter)) continue;
            if (const std::optional<std::string> folder = drives.folderFor(letter))
                folders[letter] = *folder;
        }
        return IndexDrives(std::move(folders));
    };
    const IndexDrives kept = options.drives.empty()
                                 ? drives::indexFolders(file, index.identity(), tableFolders)
                                 : tableFolders();
    std::vector<std::optional<std::string>> natives;
    for (const SearchHit& hit : hits)
        natives.push_back(kept.nativePath(index.view(), hit.position));
    return natives;
}

// The index file: --index, or the stored DataPath + Kavro.dat, or Kavro.dat in the data folder.
// A file that is not there hands over (search stats it): the full program says so, and it finds
// names with backslashes and names typed in another case, which are matched exactly here.
std::string indexFile(const CliOptions& options, Drives& drives) {
    if (options.indexFile) return *options.indexFile;
    placed(drives::kavroFolder(BaseFolder::Data));  // the full program needs one too
    std::optional<std::string> stored;
    std::u16string dataPath;
    switch (settingsFile().value("", "DataPath", dataPath)) {
        case IniFile::Found::Unsure:
            throw HandOver{};
        case IniFile::Found::Value:
            if (dataPath != u"ErRoR") stored = textToBytes(dataPath);
            break;
        case IniFile::Found::Missing:
            break;
    }
    if (std::optional<std::string> file = drives::indexFileWithoutTable(stored)) return *file;
    if (!stored) throw HandOver{};  // the data folder in drive form: the full program places it
    const std::optional<std::string> file = drives::indexFileOf(*stored, drives.folderOf());
    if (!file) throw HandOver{};  // the full program names the drive
    return *file;
}

void printError(std::string_view text) {
    std::fprintf(stderr, "kavro-cli: %.*s\n", int(text.size()), text.data());
}

int search(const CliOptions& options) {
    SearchQuery query{options.text};
    if (const std::optional<SearchAnswer> early = answerWithoutIndex(query)) {
        if (early->outcome != SearchOutcome::Empty) throw HandOver{};  // a typed path
        printError(outcomeMessage(early->outcome));
        return exitCode(early->outcome);
    }
    // Without a settings and a data folder the full program stops with its advice.
    if (options.drives.empty() && !(options.indexFile && options.driveForm)) {
        placed(drives::kavroFolder(BaseFolder::Config));
        placed(drives::kavroFolder(BaseFolder::Data));
    }
    Drives drives(options);
    const std::string file = indexFile(options, drives);
    query.fullSearch = fullSearch(options);
    struct stat st;
    if (::stat(file.c_str(), &st) != 0) throw HandOver{};
    SearchAnswer answer;
    std::vector<std::optional<std::string>> natives;  // of answer.hits
    try {
        const MappedIndex index(file);
        // An order this front cannot decide (UndecidedOrder) hands over with the rest.
        answer = answerSearch(index, query, frontCollation(hitCollation()));
        if (!options.driveForm) natives = nativePaths(index, file, answer.hits, options, drives);
    } catch (const HandOver&) {
        throw;
    } catch (const std::exception&) {
        throw HandOver{};
    }
    if (const std::string_view message = outcomeMessage(answer.outcome); !message.empty()) {
        printError(message);
        return exitCode(answer.outcome);
    }
    std::string out;
    std::set<char> unmapped;
    const char end = options.nulTerminated ? '\0' : '\n';
    for (std::size_t i = 0; i < answer.hits.size(); ++i) {
        const std::string& stored = answer.hits[i].path;
        const std::optional<std::string> native =
            options.driveForm ? std::optional<std::string>(stored) : natives[i];
        if (!native) unmapped.insert(static_cast<char>(stored[0] & ~0x20));
        out += native ? *native : stored;
        out.push_back(end);
    }
    std::fwrite(out.data(), 1, out.size(), stdout);
    for (const char letter : unmapped)
        std::fprintf(stderr, "kavro-cli: drive %c: has no folder; its paths are shown as stored\n",
                     letter);
    return exitCode(answer.outcome);
}

// The answer, or none when the full program is to give it.
std::optional<int> answer(int argc, char** argv) {
    std::string error;
    const std::optional<CliOptions> options =
        parseCliOptions(std::vector<std::string>(argv + 1, argv + argc), error);
    if (!options || options->command != CliOptions::Command::Search) return std::nullopt;
    try {
        return search(*options);
    } catch (const HandOver&) {
        return std::nullopt;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// The full program beside this one (the build tree), or in its installed place relative to this
// one; where this one lies is unknown without /proc, and then only the configured installed place
// is tried, never a folder relative to the current one.
int runFullProgram(char** argv) {
    std::vector<std::string> candidates;
    char self[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (n > 0) {
        std::string dir(self, static_cast<std::size_t>(n));
        dir.erase(dir.rfind('/'));
        candidates = {dir + "/kavro-cli-qt", dir + "/" KAVRO_FULL_PROGRAM_DIR "/kavro-cli-qt"};
    } else {
        candidates = {KAVRO_FULL_PROGRAM_INSTALLED};
    }
    for (const std::string& program : candidates) {
        if (::access(program.c_str(), X_OK) != 0) continue;
        std::fflush(stdout);
        ::execv(program.c_str(), argv);
    }
    std::fprintf(stderr, "kavro-cli: cannot start %s: %s\n", candidates.back().c_str(),
                 std::strerror(errno));
    return 2;
}

}  // namespace
}  // namespace kavro

int main(int argc, char** argv) {
    static char buffer[1 << 16];
    std::setvbuf(stdout, buffer, _IOFBF, sizeof buffer);
    const std::optional<int> code = kavro::answer(argc, argv);
    if (!code) return kavro::runFullProgram(argv);
    if (std::fflush(stdout) != 0) return 2;  // e.g. a full disk behind a redirection
    return *code;
}
