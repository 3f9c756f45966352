#!/usr/bin/env bash
# check-completions.sh KAVRO_CLI COMPLETIONS_DIR
# Drives the bash and fish completions as the shells do, with the built kavro-cli on PATH and a
# drive table of our own: the commands, each command's options, the drive table's letters after
# --drive and folders after "L=". zsh's is driven through a pseudo-terminal. A shell that is not
# installed is skipped; exit 77 when kavro-cli is not built.
set -u
cli=$1 dir=$2
case $cli in missing:*) echo "skipped: kavro-cli is not part of this build"; exit 77 ;; esac
[ -x "$cli" ] || { echo "skipped: $cli is not built yet"; exit 77; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/bin" "$work/config/Kavro" "$work/home" "$work/d/with space" "$work/d/other"
ln -s "$cli" "$work/bin/kavro-cli"
export PATH=$work/bin:$PATH HOME=$work/home XDG_CONFIG_HOME=$work/config XDG_DATA_HOME=$work/share
# The table holds C and H only, whatever this machine has mounted: a table written by the program
# remembers the machine's mounts as seen ([Seen]), and its other letters are then deleted.
printf '[Drives]\nC=/\nH=%s\n' "$work/d" >"$work/config/Kavro/drives.ini"
kavro-cli drives --add H >/dev/null 2>&1
sed -i -E '/^\[Drives\]$/,/^\[/{/^[ABD-GI-Z]=/d}' "$work/config/Kavro/drives.ini"
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

# The drive table as the completions read it.
[ "$(kavro-cli --complete-drives)" = "$(printf 'C\t/\nH\t%s' "$work/d")" ] ||
  fail "--complete-drives gave: $(kavro-cli --complete-drives)"

# bash_complete LINE: the candidates, one per line, for the cursor at the end of LINE. bash
# splits its words at "=" too, so COMP_WORDS does here.
bash_complete() {
  bash --norc --noprofile -c '
    source "$1" 2>&1 || exit 1
    line=$2 COMP_LINE=$2 COMP_POINT=${#2}
    read -ra COMP_WORDS <<<"${line//=/ = }"
    [[ $line == *" " ]] && COMP_WORDS+=("")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    _kavro_cli 2>/dev/null
    printf "%s\n" "${COMPREPLY[@]}"' _ "$dir/kavro-cli.bash" "$1"
}
# fish_complete LINE: the candidates, without their descriptions.
fish_complete() {
  fish --no-config -c 'source $argv[1]; complete -C $argv[2]' "$dir/kavro-cli.fish" "$1" | cut -f1
}

# LINE | candidates bash gives (after its own "=" split) | candidates fish gives
cases=(
  "kavro-cli |build drives history paths pinned search watch --help --version|build drives history paths pinned search watch"
  "kavro-cli drives --|--add --remove --help|--add --remove --help"
  "kavro-cli drives --add |C H|C H"
  "kavro-cli drives --remove h|H|H"
  "kavro-cli search --n|--native --no-full --null|--native --no-full --null"
  "kavro-cli pi|pinned|pinned"
  "kavro-cli search --d|--drive --drive-form|--drive --drive-form"
  "kavro-cli history -|-0 --drive-form --help --native --null|-0 --drive-form --help --native --null"
  "kavro-cli build --ex|--exclude --exclude-path|--exclude --exclude-path"
  "kavro-cli watch --i|--index --interval|--index --interval"
  "kavro-cli build --drive |C=/ H=$work/d|C=/ H=$work/d"
  "kavro-cli paths --drive h|H=$work/d|H=$work/d"
  "kavro-cli paths --drive H=$work/d/o|$work/d/other/|H=$work/d/other/"
  "kavro-cli search --drive C=$work/d/w|$work/d/with\\ space/|C=$work/d/with space/"
)
sorted() { tr ' ' '\n' | grep -v '^$' | LC_ALL=C sort | tr '\n' ' '; }
for case in "${cases[@]}"; do
  IFS='|' read -r line want_bash want_fish <<<"$case"
  got=$(bash_complete "$line" | LC_ALL=C sort | tr '\n' ' ')
  [ "$got" = "$(sorted <<<"$want_bash")" ] || fail "bash, '$line': $got"
  if command -v fish >/dev/null; then
    got=$(fish_complete "$line" | LC_ALL=C sort | tr '\n' ' ')
    [ "$got" = "$(sorted <<<"$want_fish")" ] || fail "fish, '$line': $got"
  fi
done
command -v fish >/dev/null || echo "skipped: fish is not installed"

# zsh_complete LINE: the candidates zsh's completion system adds for the cursor at the end of
# LINE, typed with a TAB into an interactive zsh on a pseudo-terminal (every compadd call is
# also written to a file, so the path completion's own folder steps show up too).
zsh_complete() {
  rm -f "$work/zsh.out"
  zsh -f "$work/zsh-drive" "$work/zsh" "$work/zsh.out" "$1" >/dev/null 2>&1
  grep -v '^$' "$work/zsh.out" 2>/dev/null | LC_ALL=C sort -u | tr '\n' ' '
}
cat >"$work/zsh-drive" <<'ZSH'
# zsh-drive FPATH_DIR OUT LINE
zmodload zsh/zpty
zpty z zsh -f -i
zpty -w z "PROMPT=; fpath=(${(q)1} \$fpath); autoload -Uz compinit; compinit -u -D"
zpty -w z "compadd () { local -a h; builtin compadd -O h \"\$@\"; builtin compadd \"\$@\"; print -l -- \$h >>${(q)2}; }"
# Each printed word differs from the typed one, so a read ends at the output, not the echo. The
# line is typed once the editor is waiting: typed ahead, the terminal itself would take ^U.
zpty -w z 'print __re""ady__'
zpty -r z reply '*__ready__*'
zpty -w -n z "$3"$'\t\C-u'
zpty -w z 'print __do""ne__'
zpty -r z reply '*__done__*'
zpty -d z
ZSH
if ! command -v zsh >/dev/null; then
  echo "skipped: zsh is not installed"
elif ! zsh -f -c 'zmodload zsh/zpty && zpty t true' >/dev/null 2>&1; then
  echo "skipped: zsh's completion, no pseudo-terminal can be opened here"
else
  mkdir -p "$work/zsh"
  cp "$dir/_kavro-cli" "$work/zsh/"
  got=$(zsh -f -c 'fpath=("$1" $fpath); autoload -Uz compinit && compinit -u -D && print -r -- ${_comps[kavro-cli]}' \
    _ "$work/zsh" 2>&1)
  [ "$got" = "_kavro-cli" ] || fail "zsh does not register the completion: $got"
  # LINE | candidates zsh adds (a superset check for the folder step)
  zsh_cases=(
    "kavro-cli |--help --version build drives history paths pinned search watch "
    "kavro-cli drives --add |C H "
    "kavro-cli history -|--drive-form --help --native --null -0 "
    "kavro-cli build --drive |C=/ H=$work/d "
  )
  for case in "${zsh_cases[@]}"; do
    IFS='|' read -r line want <<<"$case"
    got=$(zsh_complete "$line")
    [ "$got" = "$(sorted <<<"$want")" ] || fail "zsh, '$line': $got"
  done
  got=$(zsh_complete "kavro-cli paths --drive H=$work/d/o")
  [[ " $got " == *" other "* ]] || fail "zsh, '--drive H=$work/d/o': $got"
fi

[ "$failures" -eq 0 ] && echo "all completion checks passed"
exit $((failures > 0))
