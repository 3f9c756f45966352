# bash completion for kavro-cli: its commands, their options, the drive letters of the drive
# table for --drive, --add and --remove, files for --index and folders for --exclude-path.

_kavro_cli() {
    # The words up to the cursor, split at blanks only: bash's own words are also split at "="
    # and ":", which --drive L=FOLDER holds.
    local line=${COMP_LINE:0:COMP_POINT}
    local -a words
    read -ra words <<<"$line"
    if [[ -z $line || $line == *[[:blank:]] ]]; then words+=(""); fi
    local cur=${words[-1]} prev= cmd= word
    ((${#words[@]} > 1)) && prev=${words[-2]}
    for word in "${words[@]:1:${#words[@]}-2}"; do
        case $word in
            build | watch | search | paths | history | pinned | drives) cmd=$word; break ;;
        esac
    done

    local -a candidates=()
    local item letter folder
    case $prev in
        --drive)
            compopt -o nospace
            if [[ $cur == [A-Za-z]=* ]]; then
                while IFS= read -r item; do
                    printf -v item '%q' "$item"
                    candidates+=("${cur:0:2}$item/")
                done < <(compgen -d -- "${cur:2}")
            else
                while IFS=$'\t' read -r letter folder; do
                    [[ $letter=$folder == "${cur^}"* ]] && candidates+=("$letter=$folder")
                done < <("${words[0]}" --complete-drives 2>/dev/null)
            fi
            ;;
        --add | --remove)
            while IFS=$'\t' read -r letter folder; do
                [[ $letter == "${cur^}"* ]] && candidates+=("$letter")
            done < <("${words[0]}" --complete-drives 2>/dev/null)
            ;;
        --index)
            compopt -o filenames
            mapfile -t candidates < <(compgen -f -- "$cur")
            ;;
        --exclude-path)
            compopt -o filenames
            mapfile -t candidates < <(compgen -d -- "$cur")
            ;;
        --threads | --exclude | --interval)
            return 0
            ;;
        *)
            local options
            case $cmd in
                "") options="build watch search paths history pinned drives --help --version" ;;
                build) options="--drive --index --threads --exclude --exclude-path --help" ;;
                watch) options="--interval --drive --index --threads --exclude --exclude-path --help" ;;
                search) options="--full --no-full --index --drive --drive-form --native -0 --null --help --" ;;
                drives) options="--add --remove --help" ;;
                paths) options="--index --drive --drive-form --native -0 --null --help" ;;
                *) options="--drive-form --native -0 --null --help" ;;
            esac
            # A search's TEXT is free: nothing to offer but its options.
            [[ $cmd == search && $cur != -* ]] && return 0
            mapfile -t candidates < <(compgen -W "$options" -- "$cur")
            ;;
    esac

    # Bash replaces only its own current word, the part of cur after its last "=" or ":".
    local part=${COMP_WORDS[COMP_CWORD]} prefix=
    [[ $cur == *"$part" ]] && prefix=${cur%"$part"}
    COMPREPLY=("${candidates[@]#"$prefix"}")
}

complete -F _kavro_cli kavro-cli
