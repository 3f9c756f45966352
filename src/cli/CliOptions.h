#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kavro {

// The parsed command line of kavro-cli.
struct CliOptions {
    // CompleteDrives: the hidden --complete-drives, the drive table's letters for the shell
    // completions, one "L<TAB>FOLDER" line each.
    enum class Command {
        Help,
        Version,
        CompleteDrives,
        Build,
        Search,
        Paths,
        History,
        Pinned,
        Drives,
        Watch
    };

    Command command = Command::Help;
    // --drive L=FOLDER, in the order given; the letter as typed.
    std::vector<std::pair<char, std::string>> drives;
    std::optional<std::string> indexFile;
    unsigned threads = 0;     // build --threads N; 0: the builder's default
    unsigned interval = 300;  // watch --interval SECONDS: between two sweeps
    // build --exclude NAME and --exclude-path FOLDER, added to the drive table's [Exclude] lists.
    std::vector<std::string> excludeNames;
    std::vector<std::string> excludePaths;
    // search --full (true) or --no-full (false); none: the stored FullSearch setting decides,
    // as it decides the window's "full search" box at its start.
    std::optional<bool> full;
    // drives --add L (true) and --remove L (false), in the order given; the letter in upper case.
    std::vector<std::pair<bool, char>> driveChanges;
    bool driveForm = false;  // --drive-form: paths as stored (C:\Data), not as paths of this system
    bool nulTerminated = false;  // -0 / --null: each path ends with a NUL byte, not a newline
    std::string text;            // search TEXT; several words are joined with single blanks
};

// Parses argv[1..]. On bad arguments returns nullopt and sets error to a one-line reason.
std::optional<CliOptions> parseCliOptions(const std::vector<std::string>& args, std::string& error);

extern const char kCliUsage[];

}  // namespace kavro
