/*
 * Turns the words after the program name into one CliOptions value, or into a one-line reason why
 * they are refused. The first word picks the command, and the command decides which options the
 * loop over the remaining words accepts; an option that belongs to another command is refused as
 * unknown. Options with a value pass through a shared reader that may step the loop's index
 * forward, then through a check of their own that stores the result or sets the error. Parsing
 * stops at the first problem, and no file, setting or environment variable is consulted, so
 * whether a folder or index exists is left to the caller.
 */
#include "CliOptions.h"

namespace kavro {

// A const array at namespace scope is private to its source file unless an earlier declaration
// says extern. The one in the header does, so this file has to include it for other files to link
// to the text.
const char kCliUsage[] =
    "Usage:\n"
    "  kavro-cli build [--drive L=FOLDER... --index FILE] [--threads N]\n"
    "                  [--exclude NAME]... [--exclude-path FOLDER]...\n"
    "  kavro-cli watch [--interval SECONDS] [--drive L=FOLDER... --index FILE] [--threads N]\n"
    "                  [--exclude NAME]... [--exclude-path FOLDER]...\n"
    "  kavro-cli search [--full | --no-full] [--index FILE] [--drive L=FOLDER]...\n"
    "                   [--drive-form] [-0] [--] TEXT...\n"
    "  kavro-cli paths [--index FILE] [--drive L=FOLDER]... [--drive-form] [-0]\n"
    "  kavro-cli history [--drive-form] [-0]\n"
    "  kavro-cli pinned [--drive-form] [-0]\n"
    "  kavro-cli drives [--add L]... [--remove L]...\n"
    "  kavro-cli --help | --version\n"
    "\n"
    "build    builds the folder index of the configured drives into the data folder's Kavro.dat\n"
    "         (or --index FILE); of the --drive letters, in their order, only with --index\n"
    "watch    keeps the index that build writes current until stopped (Ctrl+C, SIGTERM): a sweep\n"
    "         every --interval seconds (default 300) lists again only the folders that changed,\n"
    "         and writes the index only then; one watcher per index\n"
    "search   prints the folders whose names contain TEXT, sorted; with --full every one, with\n"
    "         --no-full only exact names when there are any; without either as the FullSearch\n"
    "         setting says (Properties' \"Do FullSearch when searching\", off by default);\n"
    "         exit 0 found, 1 nothing found, 3 too many (100 or more)\n"
    "paths    prints every folder of the index in file order\n"
    "history  prints the window's ten recent folders, newest first\n"
    "pinned   prints the window's pinned folders P1 to P5\n"
    "drives   lists the drive table, each letter with whether a build indexes it; --add L and\n"
    "         --remove L tick and untick a letter as the Properties dialog does\n"
    "Folders are printed as paths of this system: those of the index through the drive table its\n"
    "build used (kept beside it as FILE.drives), the others through the drive table; one whose\n"
    "drive has no folder there is printed as stored, with a warning.\n"
    "\n"
    "--drive L=FOLDER  use FOLDER as drive L (replaces the Drives setting and the drive table)\n"
    "--index FILE      the index file to write or read\n"
    "--threads N       build with N threads (1 to 256; default: the cores, at most 16)\n"
    "--exclude NAME    leave out folders named NAME (any case; * and ? are wildcards), as\n"
    "                  dot-named ones are; adds to Names= of [Exclude] in drives.ini\n"
    "--exclude-path FOLDER\n"
    "                  leave out the folder at this absolute path; adds to Paths=\n"
    "--interval SECONDS\n"
    "                  watch: seconds between two sweeps (1 to 86400; default 300)\n"
    "--full, --no-full search: list every folder that contains TEXT, or prefer exact names\n"
    "--add L, --remove L\n"
    "                  drives: tick or untick drive L in the Drives setting\n"
    "--drive-form      print folders as stored, with drive letters (C:\\Data\\Letters)\n"
    "--native          print folders as paths of this system (the default)\n"
    "-0, --null        end each folder with a NUL byte instead of a newline (for xargs -0)\n"
    "--version         print the version\n"
    "Bad arguments and a missing index exit with 2.\n";

namespace {

// Reads the value of an option that isOption has already matched, in either spelling. For
// "--threads=4" it is the part after the sign and i stays put; for "--threads 4" it is the next
// argument and i moves onto it, so the caller's loop does not see the 4 as a word.
bool takeValue(const std::vector<std::string>& args, std::size_t& i, const std::string& option,
               std::string& value, std::string& error) {
    const std::string& arg = args[i];
    if (arg.size() > option.size() && arg.compare(0, option.size() + 1, option + "=") == 0) {
        value = arg.substr(option.size() + 1);
        return true;
    }
    // Only the end of the list counts as a missing value. The next argument is taken whatever it
    // looks like, so "--index --full" names a file "--full". An empty value also passes, as in
    // "--index=", and callers that cannot use one check for it.
    if (i + 1 >= args.size()) {
        error = option + " needs a value";
        return false;
    }
    value = args[++i];
    return true;
}

// arg is option, or option=VALUE.
bool isOption(const std::string& arg, const std::string& option) {
    // The character after the name must be the end or "=", which keeps "--exclude" from matching
    // "--exclude-path": there the next character is "-". The order in which the two are tested
    // therefore does not matter.
    return arg.rfind(option, 0) == 0 && (arg.size() == option.size() || arg[option.size()] == '=');
}

// Splits L=FOLDER by position: the letter at 0, the sign at 1, the folder from 2 on, so a folder
// may itself contain "=". The minimum of three characters refuses "H=", which has no folder.
bool parseDrive(const std::string& value, CliOptions& out, std::string& error) {
    const char letter = value.empty() ? '\0' : value[0];
    const bool isLetter = (letter >= 'A' && letter <= 'Z') || (letter >= 'a' && letter <= 'z');
    if (!isLetter || value.size() < 3 || value[1] != '=') {
        error = "--drive expects L=FOLDER, got \"" + value + "\"";
        return false;
    }
    const std::string folder = value.substr(2);
    // Setting bit 0x20 folds both letters to lower case for the comparison. After "H=/a", a second
    // "h=/a" is accepted and appended again, while "h=/b" is refused. Folders are compared as
    // plain text, so "/a" and "/a/" count as different.
    for (const auto& [other, otherFolder] : out.drives) {
        if ((other | 0x20) == (letter | 0x20) && otherFolder != folder) {
            error = std::string("drive ") + letter + " is given twice with different folders";
            return false;
        }
    }
    out.drives.emplace_back(letter, folder);
    return true;
}

// A drive letter as --add and --remove take it: "H" or "H:", in either case.
bool parseLetter(const std::string& option, const std::string& value, CliOptions& out,
                 std::string& error) {
    const char letter = value.empty() ? '\0' : value[0];
    const bool isLetter = (letter >= 'A' && letter <= 'Z') || (letter >= 'a' && letter <= 'z');
    if (!isLetter || value.size() > 2 || (value.size() == 2 && value[1] != ':')) {
        error = option + " expects a drive letter, got \"" + value + "\"";
        return false;
    }
    // Clearing bit 0x20 gives the upper case, 'h' (0x68) becoming 'H' (0x48); this holds only for
    // letters, which the check above ensures. Repeats and opposites are kept, so the caller can
    // apply the changes in order.
    out.driveChanges.emplace_back(option == "--add", static_cast<char>(letter & ~0x20));
    return true;
}

// Accepts plain digits only, so a sign or blank is refused, while leading zeros pass: "007" gives
// 7. Zero is refused because a threads field of 0 stands for the default.
bool parseThreads(const std::string& value, CliOptions& out, std::string& error) {
    unsigned n = 0;
    bool ok = !value.empty() && value.size() <= 3;
    for (const char c : value) {
        ok = ok && c >= '0' && c <= '9';
        // Runs on even after ok has turned false; the arithmetic is unsigned, so a long or
        // non-digit text merely wraps, and its n is never stored.
        n = n * 10 + static_cast<unsigned>(c - '0');
    }
    if (!ok || n < 1 || n > 256) {
        error = "--threads expects a number from 1 to 256, got \"" + value + "\"";
        return false;
    }
    out.threads = n;
    return true;
}

}  // namespace

// The error text is written only on failure, so callers should go by the returned optional and not
// by whether error is empty.
std::optional<CliOptions> parseCliOptions(const std::vector<std::string>& args,
                                          std::string& error) {
    CliOptions out;
    if (args.empty()) {
        error = "no command given";
        return std::nullopt;
    }
    const std::string& command = args[0];
    if (command == "--help" || command == "-h" || command == "help" || command == "--version" ||
        command == "--complete-drives") {
        // These commands stand alone: "--version build" is an error. The help spellings need no
        // assignment below, since Help is the command a fresh CliOptions starts with.
        if (args.size() > 1) {
            error = command + " takes no arguments";
            return std::nullopt;
        }
        if (command == "--version") out.command = CliOptions::Command::Version;
        if (command == "--complete-drives") out.command = CliOptions::Command::CompleteDrives;
        return out;
    }
    if (command == "build") {
        out.command = CliOptions::Command::Build;
    } else if (command == "search") {
        out.command = CliOptions::Command::Search;
    } else if (command == "paths") {
        out.command = CliOptions::Command::Paths;
    } else if (command == "history") {
        out.command = CliOptions::Command::History;
    } else if (command == "pinned") {
        out.command = CliOptions::Command::Pinned;
    } else if (command == "drives") {
        out.command = CliOptions::Command::Drives;
    } else if (command == "watch") {
        out.command = CliOptions::Command::Watch;
    } else {
        error = "unknown command \"" + command + "\"";
        return std::nullopt;
    }

    const bool watch = out.command == CliOptions::Command::Watch;
    // A watcher writes what a build writes, from the same options.
    const bool build = out.command == CliOptions::Command::Build || watch;
    const bool search = out.command == CliOptions::Command::Search;
    const bool paths = out.command == CliOptions::Command::Paths;
    const bool drives = out.command == CliOptions::Command::Drives;
    // The commands that print folders.
    const bool lists = !build && !drives;
    // Includes build and watch, which take --index and --drive just as search and paths do;
    // history, pinned and drives refuse both.
    const bool readsIndex = build || search || paths;
    std::vector<std::string> words;
    bool optionsEnded = false;
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // An empty argument and a lone "-" count as words, as does everything after "--". Only
        // search takes words, so "--" lets it look for a name that begins with a dash.
        if (optionsEnded || arg.empty() || arg[0] != '-' || arg == "-") {
            if (!search) {
                error = "unexpected argument \"" + arg + "\"";
                return std::nullopt;
            }
            words.push_back(arg);
            continue;
        }
        std::string value;
        if (arg == "--") {
            optionsEnded = true;
        } else if (arg == "--help") {
            // Drops the command and the options gathered so far, leaving the default Help.
            // Arguments after it are not examined, but a mistake before it has already been
            // reported.
            out = CliOptions();
            return out;
        } else if (readsIndex && isOption(arg, "--index")) {
            if (!takeValue(args, i, "--index", value, error)) return std::nullopt;
            if (value.empty()) {
                error = "--index needs a file name";
                return std::nullopt;
            }
            // A repeated --index replaces the earlier one, whereas --drive and the exclusions
            // accumulate.
            out.indexFile = value;
        } else if (readsIndex && isOption(arg, "--drive")) {
            if (!takeValue(args, i, "--drive", value, error)) return std::nullopt;
            if (!parseDrive(value, out, error)) return std::nullopt;
        } else if (build && isOption(arg, "--threads")) {
            if (!takeValue(args, i, "--threads", value, error)) return std::nullopt;
            if (!parseThreads(value, out, error)) return std::nullopt;
        } else if (build && (isOption(arg, "--exclude") || isOption(arg, "--exclude-path"))) {
            const bool isPath = isOption(arg, "--exclude-path");
            const std::string option = isPath ? "--exclude-path" : "--exclude";
            if (!takeValue(args, i, option, value, error)) return std::nullopt;
            if (value.empty()) {
                error = option + (isPath ? " needs a folder" : " needs a folder name");
                return std::nullopt;
            }
            (isPath ? out.excludePaths : out.excludeNames).push_back(value);
        } else if (watch && isOption(arg, "--interval")) {
            if (!takeValue(args, i, "--interval", value, error)) return std::nullopt;
            unsigned n = 0;
            // Same scheme as parseThreads, with room for five digits: "86400" passes, "86401"
            // fails the range and "100000" the length.
            bool ok = !value.empty() && value.size() <= 5;
            for (const char c : value) {
                ok = ok && c >= '0' && c <= '9';
                n = n * 10 + static_cast<unsigned>(c - '0');
            }
            if (!ok || n < 1 || n > 86400) {
                error = "--interval expects seconds from 1 to 86400, got \"" + value + "\"";
                return std::nullopt;
            }
            out.interval = n;
        } else if (search && (arg == "--full" || arg == "--no-full")) {
            // The last of the two wins. Both are compared whole, so "--full=1" ends up as an
            // unknown option.
            out.full = arg == "--full";
        } else if (drives && (isOption(arg, "--add") || isOption(arg, "--remove"))) {
            const std::string option = isOption(arg, "--add") ? "--add" : "--remove";
            if (!takeValue(args, i, option, value, error)) return std::nullopt;
            if (!parseLetter(option, value, out, error)) return std::nullopt;
        } else if (lists && arg == "--native") {
            // Already the default, so this matters only after an earlier --drive-form, which it
            // undoes.
            out.driveForm = false;
        } else if (lists && arg == "--drive-form") {
            out.driveForm = true;
        } else if (lists && (arg == "-0" || arg == "--null")) {
            out.nulTerminated = true;
        } else {
            error = "unknown option \"" + arg + "\" for " + command;
            return std::nullopt;
        }
    }
    if (search) {
        // Tests the number of words, not their length: a single empty argument passes and leaves
        // the text empty for the caller to deal with.
        if (words.empty()) {
            error = "search needs a TEXT";
            return std::nullopt;
        }
        for (const std::string& w : words) {
            // The blank goes in only once there is text before it. "My" and "Letters" give "My
            // Letters"; leading empty words add nothing, but one in the middle, as in "a", "",
            // "b", leaves two blanks.
            if (!out.text.empty()) out.text.push_back(' ');
            out.text += w;
        }
    }
    return out;
}

}  // namespace kavro
