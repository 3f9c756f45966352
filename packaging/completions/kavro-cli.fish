# fish completion for kavro-cli: its commands, their options, the drive letters of the drive
# table for --drive, --add and --remove, files for --index and folders for --exclude-path.

set -l commands build watch search paths history pinned drives

# --drive L=FOLDER: the letters of the drive table with their folders; after "L=" any folder.
function __kavro_cli_drives
    set -l token (commandline -ct)
    if string match -qr '^[A-Za-z]=' -- $token
        set -l letter (string sub -l 2 -- $token)
        for folder in (__fish_complete_directories (string sub -s 3 -- $token))
            echo $letter(string split -m 1 \t -- $folder)[1]
        end
        return
    end
    set -l program (commandline -opc)[1]
    $program --complete-drives 2>/dev/null | while read -l -d \t letter folder
        printf '%s=%s\tdrive %s\n' $letter $folder $letter
    end
end

# --add L, --remove L: the letters of the drive table.
function __kavro_cli_letters
    set -l program (commandline -opc)[1]
    $program --complete-drives 2>/dev/null | while read -l -d \t letter folder
        printf '%s\t%s\n' $letter $folder
    end
end

complete -c kavro-cli -f
complete -c kavro-cli -n "not __fish_seen_subcommand_from $commands" -a build -d 'Build the folder index'
complete -c kavro-cli -n "not __fish_seen_subcommand_from $commands" -a watch -d 'Keep the folder index current until stopped'
complete -c kavro-cli -n "not __fish_seen_subcommand_from $commands" -a search -d 'Folders whose names contain TEXT'
complete -c kavro-cli -n "not __fish_seen_subcommand_from $commands" -a paths -d 'Every folder of the index'
complete -c kavro-cli -n "not __fish_seen_subcommand_from $commands" -a history -d 'The ten recent folders'
complete -c kavro-cli -n "not __fish_seen_subcommand_from $commands" -a pinned -d 'The pinned folders P1 to P5'
complete -c kavro-cli -n "not __fish_seen_subcommand_from $commands" -a drives -d 'The drive table; tick or untick a drive'
complete -c kavro-cli -n "not __fish_seen_subcommand_from $commands" -l version -d 'Print the version'
complete -c kavro-cli -l help -d 'Print the usage'

complete -c kavro-cli -n "__fish_seen_subcommand_from build watch search paths" -l drive -x -a '(__kavro_cli_drives)' -d 'Use FOLDER as drive L'
complete -c kavro-cli -n "__fish_seen_subcommand_from build watch search paths" -l index -r -F -d 'The index file'
complete -c kavro-cli -n "__fish_seen_subcommand_from build watch" -l threads -x -d 'Build with N threads'
complete -c kavro-cli -n "__fish_seen_subcommand_from build watch" -l exclude -x -d 'Leave out folders named NAME'
complete -c kavro-cli -n "__fish_seen_subcommand_from build watch" -l exclude-path -x -a '(__fish_complete_directories)' -d 'Leave out this folder'
complete -c kavro-cli -n "__fish_seen_subcommand_from watch" -l interval -x -d 'Seconds between two sweeps'
complete -c kavro-cli -n "__fish_seen_subcommand_from search" -l full -d 'Every match, not only exact names'
complete -c kavro-cli -n "__fish_seen_subcommand_from search" -l no-full -d 'Exact names first, whatever FullSearch says'
complete -c kavro-cli -n "__fish_seen_subcommand_from drives" -l add -x -a '(__kavro_cli_letters)' -d 'Tick drive L'
complete -c kavro-cli -n "__fish_seen_subcommand_from drives" -l remove -x -a '(__kavro_cli_letters)' -d 'Untick drive L'
complete -c kavro-cli -n "__fish_seen_subcommand_from search paths history pinned" -l drive-form -d 'Print paths as stored, with drive letters'
complete -c kavro-cli -n "__fish_seen_subcommand_from search paths history pinned" -l native -d 'Print paths of this system (the default)'
complete -c kavro-cli -n "__fish_seen_subcommand_from search paths history pinned" -s 0 -l null -d 'End each path with a NUL byte'
