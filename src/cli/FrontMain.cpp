// kavro-cli: the command-line tool's front. It answers the everyday search itself, without
// loading Qt (whose start-up costs more than the scan of a large index), and hands every other
// command, and every search it cannot answer exactly as the full program would, to the full
// program (kavro-cli-qt) with the same arguments. What it answers is what the full program prints:
// it uses the same option parser, index search and settings, and whenever a value might be read,
// placed or ordered differently (a settings file it does not read exactly, a drive that only the
// mount table could give a folder, a data folder whose backslashes may belong to a name, an order
// that depends on the locale's collation, any error) it hands over before printing anything. The
// hits are placed as the full program places them: from their records, through the drive table
// the build kept beside the index, or the drive table for an index that keeps none.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "CliOptions.h"
#include "FrontOrder.h"
#include "index/IndexDrives.h"
#include "index/IndexSearch.h"
#include "index/MappedIndex.h"
#include "index/NameKey.h"
#include "ini/IniFile.h"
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

// An absolute folder in the form the full program cleans it to (no "//", "/./", "/../", no
// trailing "/" but the root's): such a folder is taken as it stands, anything else hands over.
bool cleanAbsolute(const std::string& path) {
    if (path.empty() || path[0] != '/') return false;
    if (path == "/") return true;
    if (path.back() == '/') return false;
    const std::string padded = path + "/";
    return padded.find("//") == std::string::npos && padded.find("/./") == std::string::npos &&
           padded.find("/../") == std::string::npos;
}

// The settings or data base folder + "/Kavro": $XDG_CONFIG_HOME or $XDG_DATA_HOME when absolute,
// else $HOME/.config or $HOME/.local/share.
std::string kavroFolder(const char* xdgName, const char* homeSuffix) {
    const char* xdg = std::getenv(xdgName);
    std::string base;
    if (xdg && xdg[0] == '/') {
        base = xdg;
    } else {
        const char* home = std::getenv("HOME");
        if (!home || home[0] != '/') throw HandOver{};  // the full program explains
        base = std::string(home) + homeSuffix;
    }
    if (!cleanAbsolute(base)) throw HandOver{};
    return base + "/Kavro";
}

// Where each drive letter's folder is: the --drive options, or the drive table's [Drives] lines.
class Drives final {
  public:
    explicit Drives(const CliOptions& options) {
        if (!options.drives.empty()) {
            m_given = true;
            for (const auto& [letter, folder] : options.drives)
                m_folders[static_cast<char>(letter & ~0x20)] = folder;
        }
    }

    // The folder of a letter; none when it has none. A letter the table has no line for hands
    // over: the full program may give it a newly mounted filesystem.
    std::optional<std::string> folderFor(char letter) {
        letter = static_cast<char>(letter & ~0x20);
        if (!m_given) load(letter);
        const auto it = m_folders.find(letter);
        if (it == m_folders.end()) return std::nullopt;
        return it->second;
    }

  private:
    void load(char letter) {
        if (m_looked.count(letter)) return;
        m_looked.insert(letter);
        if (!m_table) {
            const std::string path = kavroFolder("XDG_CONFIG_HOME", "/.config") + "/drives.ini";
            if (!exists(path)) throw HandOver{};  // made from the mount table
            m_table = readIni(path);
        }
        // "H" before "h", as QSettings lists them; the first with a folder counts.
        bool reserved = false;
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
            reserved = true;
            if (text.empty()) continue;
            std::string folder = textToBytes(text);
            if (folder[0] == '/' && !cleanAbsolute(folder)) throw HandOver{};
            m_folders[letter] = folder;
            return;
        }
        if (!reserved) throw HandOver{};
    }

    bool m_given = false;
    std::optional<IniFile> m_table;
    std::set<char> m_looked;
    std::map<char, std::string> m_folders;
};

bool hasDrivePrefix(const std::string& path) {
    if (path.size() < 2 || path[1] != ':') return false;
    const char c = path[0];
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// C:\a\b -> the folder of C + /a/b when that exists; a path with no drive passes as it is; none
// when the letter has no folder. A translated path that names nothing hands over: some of its
// backslashes may be part of a name, which the full program looks for on disk.
std::optional<std::string> nativePath(const std::string& path, Drives& drives) {
    if (!hasDrivePrefix(path)) return path;
    const std::optional<std::string> folder = drives.folderFor(path[0]);
    if (!folder) return std::nullopt;
    const std::string rest = path.substr(2);
    if (rest.empty() || rest == "\\" || rest == "/") return *folder;
    std::string plain = rest;
    std::replace(plain.begin(), plain.end(), '\\', '/');
    if (plain[0] != '/') plain.insert(0, 1, '/');
    const std::string base =
        !folder->empty() && folder->back() == '/' ? folder->substr(0, folder->size() - 1) : *folder;
    if (!exists(base + plain)) throw HandOver{};
    return base + plain;
}

// The settings file, read once.
const IniFile& settingsFile() {
    static const IniFile ini = readIni(kavroFolder("XDG_CONFIG_HOME", "/.config") + "/Kavro.ini");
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
                                                    const ScanOutcome& outcome,
                                                    const CliOptions& options, Drives& drives) {
    std::optional<IndexDrives> kept;
    if (options.drives.empty()) kept = IndexDrives::read(file, index.identity());
    if (!kept) {
        IndexDrives::Folders folders;
        for (const std::string& stored : outcome.paths) {
            const char letter = static_cast<char>(stored[0] & ~0x20);
            if (folders.count(letter)) continue;
            if (const std::optional<std::string> folder = drives.folderFor(letter))
                folders[letter] = *folder;
        }
        kept = IndexDrives(std::move(folders));
    }
    std::vector<std::optional<std::string>> natives;
    for (const std::size_t position : outcome.positions)
        natives.push_back(kept->nativePath(index.view(), position));
    return natives;
}

// The index file: --index, or the stored DataPath + Kavro.dat, or Kavro.dat in the data folder.
std::string indexFile(const CliOptions& options, Drives& drives) {
    if (options.indexFile) return *options.indexFile;
    const std::string data = kavroFolder("XDG_DATA_HOME", "/.local/share");
    const IniFile& ini = settingsFile();
    std::u16string dataPath;
    switch (ini.value("", "DataPath", dataPath)) {
        case IniFile::Found::Unsure:
            throw HandOver{};
        case IniFile::Found::Value:
            if (dataPath != u"ErRoR") {
                const std::optional<std::string> file =
                    nativePath(textToBytes(dataPath) + "Kavro.dat", drives);
                if (!file) throw HandOver{};  // the full program names the drive
                return *file;
            }
            break;
        case IniFile::Found::Missing:
            break;
    }
    // The data folder in drive form and back gives the same path when it exists and holds no
    // backslash.
    const std::string file = data + "/Kavro.dat";
    if (file.find('\\') != std::string::npos || !exists(file)) throw HandOver{};
    return file;
}

void printError(const char* text) { std::fprintf(stderr, "kavro-cli: %s\n", text); }

int search(const CliOptions& options) {
    const std::string needle = lowerName(options.text);
    if (needle.empty() || needle.find(':') != std::string::npos) throw HandOver{};
    // Without a settings and a data folder the full program stops with its advice.
    if (options.drives.empty() && !(options.indexFile && options.driveForm)) {
        kavroFolder("XDG_CONFIG_HOME", "/.config");
        kavroFolder("XDG_DATA_HOME", "/.local/share");
    }
    Drives drives(options);
    const std::string file = indexFile(options, drives);
    const bool full = fullSearch(options);
    struct stat st;
    if (::stat(file.c_str(), &st) != 0) throw HandOver{};
    ScanOutcome outcome;
    std::vector<std::optional<std::string>> natives;  // of outcome.paths
    try {
        const MappedIndex index(file);
        outcome = scanIndex(index, needle, full);
        if (!options.driveForm) natives = nativePaths(index, file, outcome, options, drives);
    } catch (const HandOver&) {
        throw;
    } catch (const std::exception&) {
        throw HandOver{};
    }
    if (outcome.code == kNothingFound) {
        printError("Folder NOT found, sorry");
        return 1;
    }
    if (outcome.code == kTooMany) {
        printError("To many folders found, try again!");
        return 3;
    }
    // Each hit's index in outcome.paths, in the order printed.
    std::vector<std::size_t> order(outcome.paths.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    if (order.size() > 1) {
        const HitCollation collation = hitCollation();
        if (collation == HitCollation::Other) throw HandOver{};
        const auto before = collation == HitCollation::C ? cTextPathBefore : rootTextPathBefore;
        std::vector<std::u16string> texts;
        texts.reserve(outcome.paths.size());
        for (const std::string& path : outcome.paths) texts.push_back(bytesToText(path));
        try {
            std::sort(order.begin(), order.end(),
                      [&](std::size_t a, std::size_t b) { return before(texts[a], texts[b]); });
        } catch (const UndecidedOrder&) {
            throw HandOver{};
        }
    }
    std::string out;
    std::set<char> unmapped;
    const char end = options.nulTerminated ? '\0' : '\n';
    for (const std::size_t i : order) {
        const std::string& stored = outcome.paths[i];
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
    return 0;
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
