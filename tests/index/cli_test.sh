#!/usr/bin/env bash
# Drives kavro-cli over a small folder tree: the listing must equal find's (same folders, same
# order), searches must give the right paths and exit codes, settings and drive table must be read.
set -u
cli=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME=$work/home XDG_CONFIG_HOME=$work/config XDG_DATA_HOME=$work/share \
       XDG_RUNTIME_DIR=$work/run
mkdir -p "$HOME" "$XDG_CONFIG_HOME/Kavro" "$XDG_DATA_HOME" "$XDG_RUNTIME_DIR" "$work/data"

failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
# expect_exit CODE DESCRIPTION COMMAND...: runs the command, output in $work/out and $work/err.
expect_exit() {
  local want=$1 what=$2
  shift 2
  "$@" >"$work/out" 2>"$work/err"
  local got=$?
  [ "$got" -eq "$want" ] || fail "$what: exit $got, expected $want; stderr: $(cat "$work/err")"
}

tree=$work/tree
mkdir -p "$tree"/{Alpha,alpha2/ALPHA3,beta/alpha,Users/me/.cache/deep,.config/x}
mkdir -p "$tree"/{d1/dupx,d10/dupx,Temp/Tempx,Temp2}
mkdir -p "$tree/with space" "$tree/-dash" "$tree/quote\"d" "$tree/new
line" "$tree/latin1 $(printf '\351t\351')" "$tree/$(printf 'L%.0s' $(seq 255))"
touch "$tree/Alpha/file" "$tree/.dotfile"
ln -s .. "$tree/beta/up"
ln -s / "$tree/rootlink"
index=$work/kavro.dat

expect_exit 0 "build" "$cli" build --drive C="$tree" --index "$index"
grep -q "could not be read" "$work/err" || fail "build names no unreadable count"

expect_exit 0 "paths --native" "$cli" paths --index "$index" --native --drive C="$tree"
find "$tree" -xdev -name '.*' -prune -o -type d -print >"$work/find"
cmp -s "$work/out" "$work/find" || {
  fail "paths --native differs from find"
  diff <(sort "$work/out") <(sort "$work/find") >&2 && echo "(same folders, other order)" >&2
}

expect_exit 0 "paths in drive form" "$cli" paths --drive-form --index "$index"
[ "$(head -n 2 "$work/out" | head -c 4)" = 'C:\' ] || fail "first path is not the root C:\\"

# Searches: output sorted without regard to case, exact names preferred unless --full.
expect_exit 0 "search --full" "$cli" search --full --drive-form --index "$index" ALPHA
printf '%s\n' 'C:\Alpha' 'C:\alpha2' 'C:\alpha2\ALPHA3' 'C:\beta\alpha' | cmp -s - "$work/out" ||
  fail "search --full alpha gave: $(cat "$work/out")"
expect_exit 0 "search exact" "$cli" search --drive-form --index "$index" alpha
printf '%s\n' 'C:\Alpha' 'C:\beta\alpha' | cmp -s - "$work/out" || fail "search alpha gave: $(cat "$work/out")"
# Path by path: a folder's sub-folders follow it directly, before any longer name.
expect_exit 0 "search dupx" "$cli" search --drive-form --index "$index" dupx
printf '%s\n' 'C:\d1\dupx' 'C:\d10\dupx' | cmp -s - "$work/out" || fail "search dupx gave: $(cat "$work/out")"
expect_exit 0 "search --full temp" "$cli" search --full --drive-form --index "$index" temp
printf '%s\n' 'C:\Temp' 'C:\Temp\Tempx' 'C:\Temp2' | cmp -s - "$work/out" ||
  fail "search --full temp gave: $(cat "$work/out")"
expect_exit 0 "search one" "$cli" search --drive-form --index "$index" alpha3
[ "$(cat "$work/out")" = 'C:\alpha2\ALPHA3' ] || fail "search alpha3 gave: $(cat "$work/out")"
expect_exit 0 "search leading dash" "$cli" search --drive-form --index "$index" -- -dash
[ "$(cat "$work/out")" = 'C:\-dash' ] || fail "search -dash gave: $(cat "$work/out")"
expect_exit 0 "search the roots" "$cli" search --drive-form --index "$index" '\'
[ "$(cat "$work/out")" = 'C:\' ] || fail "search \\ gave: $(cat "$work/out")"
expect_exit 1 "search nothing" "$cli" search --drive-form --index "$index" nowhere
expect_exit 2 "search missing index" "$cli" search --index "$work/none.dat" alpha
[ ! -e "$work/none.dat" ] || fail "search created the missing index"

# Native output, the default: paths of this system through --drive (or drives.ini). A drive
# without a folder keeps the stored form and is named once on stderr, however many paths it has.
mkdir -p "$work/two/log1" "$work/two/log12"
expect_exit 0 "build two drives" "$cli" build --drive C="$tree" --drive D="$work/two" --index "$work/two.dat"
expect_exit 0 "search native" "$cli" search --full --index "$work/two.dat" --drive C="$tree" alpha
printf '%s\n' "$tree/Alpha" "$tree/alpha2" "$tree/alpha2/ALPHA3" "$tree/beta/alpha" | cmp -s - "$work/out" ||
  fail "native search gave: $(cat "$work/out")"
[ ! -s "$work/err" ] || fail "native search warned: $(cat "$work/err")"
unmapped="kavro-cli: drive D: has no folder; its paths are shown as stored"
expect_exit 0 "search on a drive without folder" "$cli" search --full --index "$work/two.dat" --drive C="$tree" log1
printf '%s\n' 'D:\log1' 'D:\log12' | cmp -s - "$work/out" || fail "unmapped search gave: $(cat "$work/out")"
[ "$(cat "$work/err")" = "$unmapped" ] || fail "unmapped search warned: $(cat "$work/err")"
expect_exit 0 "paths with a drive without folder" "$cli" paths --index "$work/two.dat" --native --drive C="$tree"
head -n "$(wc -l <"$work/find")" "$work/out" | cmp -s - "$work/find" || fail "paths of drive C are not native"
[ "$(tail -n +"$(($(wc -l <"$work/find") + 1))" "$work/out" | sort | tr '\n' ' ')" = 'D:\ D:\log1 D:\log12 ' ] ||
  fail "unmapped paths gave: $(tail -n 3 "$work/out")"
[ "$(cat "$work/err")" = "$unmapped" ] || fail "unmapped paths warned: $(cat "$work/err")"
# -0: every path ends with a NUL, names with newlines included; the same bytes as find -print0.
expect_exit 0 "paths -0" "$cli" paths -0 --index "$index" --drive C="$tree"
find "$tree" -xdev -name '.*' -prune -o -type d -print0 | cmp -s - "$work/out" || fail "paths -0 differs from find -print0"
expect_exit 0 "search --null" "$cli" search --null --index "$index" --drive C="$tree" line
printf '%s\0' "$tree/new
line" | cmp -s - "$work/out" || fail "search --null gave: $(od -c "$work/out" | head -n 3)"
expect_exit 0 "search -0 --drive-form" "$cli" search -0 --drive-form --index "$index" dupx
printf '%s\0' 'C:\d1\dupx' 'C:\d10\dupx' | cmp -s - "$work/out" || fail "search -0 --drive-form gave: $(od -c "$work/out")"

# The thread count changes nothing in the file.
for n in 1 3; do
  expect_exit 0 "build --threads $n" "$cli" build --threads "$n" --drive C="$tree" --index "$work/t$n.dat"
  cmp -s "$work/t$n.dat" "$index" || fail "build --threads $n differs from the default build"
done

# 100 matching folders stop the scan.
mkdir -p "$work/many"
for i in $(seq 100); do mkdir "$work/many/log$i"; done
expect_exit 0 "build many" "$cli" build --drive D="$work/many" --index "$work/many.dat"
expect_exit 3 "search too many" "$cli" search --index "$work/many.dat" log
rmdir "$work/many/log100"
expect_exit 0 "build 99" "$cli" build --drive D="$work/many" --index "$work/many.dat"
expect_exit 0 "search 99" "$cli" search --index "$work/many.dat" log
[ "$(wc -l <"$work/out")" -eq 99 ] || fail "99 matches gave $(wc -l <"$work/out") lines"

# Without options: Drives and DataPath from the settings, letters through the drive table.
printf '[General]\nDrives=CQ\nDataPath=%s/data/\n' "$work" >"$XDG_CONFIG_HOME/Kavro/Kavro.ini"
printf '[Drives]\nC=%s\n' "$tree" >"$XDG_CONFIG_HOME/Kavro/drives.ini"
expect_exit 0 "build from settings" "$cli" build
grep -qF 'kavro-cli: drive Q: has no folder in the drive table; this build leaves it out' "$work/err" ||
  fail "no message for the missing drive: $(cat "$work/err")"
cmp -s "$work/data/Kavro.dat" "$index" || fail "settings build differs from the --drive build"
expect_exit 0 "search from settings" "$cli" search alpha3
[ "$(cat "$work/out")" = "$tree/alpha2/ALPHA3" ] || fail "settings search gave: $(cat "$work/out")"
expect_exit 0 "paths from settings" "$cli" paths --native
cmp -s "$work/out" "$work/find" || fail "paths --native through drives.ini differs from find"
# kavro-cli is a front that answers searches itself and hands the rest to the full program
# beside it (kavro-cli-qt). A copy of the front alone shows which it did: where it hands over it
# cannot start the full program and exits 2. Its own answers must be the full program's, byte for
# byte with the same messages and exit code; whatever it is not sure to read as the full program
# does it hands over.
qt=$(dirname "$cli")/kavro-cli-qt
alone=$work/alone/kavro-cli
mkdir -p "$work/alone" && cp "$cli" "$alone"
# answer WHO ARGS...: WHO's output, messages and exit code, in $work/answer-WHO; $front_env
# holds variables to set for it.
answer() {
  local who=$1 code=0
  shift
  # shellcheck disable=SC2086
  env ${front_env:-} "$@" >"$work/answer-$who.out" 2>"$work/answer-$who.err" || code=$?
  echo "$code" >>"$work/answer-$who.out"
}
# front_answers DESCRIPTION ARGS...: the front alone gives the full program's answer.
front_answers() {
  local what=$1
  shift
  answer front "$alone" "$@"
  answer full "$qt" "$@"
  cmp -s "$work/answer-front.out" "$work/answer-full.out" && cmp -s "$work/answer-front.err" "$work/answer-full.err" ||
    fail "front: $what: $(cat "$work/answer-front.out" "$work/answer-front.err") instead of $(cat "$work/answer-full.out" "$work/answer-full.err")"
}
# front_hands_over DESCRIPTION ARGS...: the front alone cannot answer, kavro-cli answers as the
# full program does.
front_hands_over() {
  local what=$1
  shift
  answer front "$alone" "$@"
  grep -q "cannot start" "$work/answer-front.err" || fail "front answered $what itself: $(cat "$work/answer-front.out")"
  answer front "$cli" "$@"
  answer full "$qt" "$@"
  cmp -s "$work/answer-front.out" "$work/answer-full.out" && cmp -s "$work/answer-front.err" "$work/answer-full.err" ||
    fail "handed over: $what: $(cat "$work/answer-front.out" "$work/answer-front.err") instead of $(cat "$work/answer-full.out" "$work/answer-full.err")"
}
front_answers "search from settings" search alpha3
front_answers "search --full from settings" search --full ALPHA
front_answers "search nothing from settings" search nowhere
front_answers "search -0" search -0 line
front_answers "search --drive-form" search --full --drive-form temp
front_answers "search 99 in drive form" search --drive-form --index "$work/many.dat" log
front_answers "search 99" search --full --index "$work/many.dat" --drive D="$work/many" log
front_answers "search on a drive without folder" search --full --index "$work/two.dat" --drive C="$tree" log1
# The order of names with punctuation, digits and both cases, in the C locale.
mkdir -p "$work/order"
(cd "$work/order" && mkdir -- 'x-1' 'x_1' 'x.1' 'X 1' 'x~1' 'x1' 'xA' 'xa' 'x[' 'X' 'x' 'x1/x')
expect_exit 0 "build order" "$cli" build --drive E="$work/order" --index "$work/order.dat"
front_answers "the C locale's order" search --full --index "$work/order.dat" --drive E="$work/order" x
front_env="-u LC_ALL -u LC_COLLATE -u LANG" front_answers "no locale set, which is C" \
  search --full --index "$work/order.dat" --drive E="$work/order" x
for ini in "DataPath=\"$work/data/\"" "DataPath =  $work/\"data/\"  " "FileManager=a, b ;note"; do
  printf '[General]\n%s\nDataPath=%s/data/\n' "$ini" "$work" >"$XDG_CONFIG_HOME/Kavro/Kavro.ini"
  [ "${ini#DataPath}" = "$ini" ] || printf '[General]\n%s\n' "$ini" >"$XDG_CONFIG_HOME/Kavro/Kavro.ini"
  front_answers "search with '$ini'" search --full alpha
done
# Handed over: values the reader does not decode (an octal escape, a list, a key given twice), a
# file that is not UTF-8, a letter the drive table has no line for (the mount table may give it
# one), an order that is the locale's collation.
for ini in "DataPath=$work/d\\141ta/" "DataPath=$work/data/,x" "DataPath=$work/data/
DataPath=$work/data/" "$(printf 'X=\377')
DataPath=$work/data/"; do
  printf '[General]\n%s\n' "$ini" >"$XDG_CONFIG_HOME/Kavro/Kavro.ini"
  front_hands_over "search with '$ini'" search --full alpha
done
# (Indexes of an older build, which keep no drive table beside them: the drive table places them.)
printf '[General]\nDrives=CQ\nDataPath=%s/data/\n' "$work" >"$XDG_CONFIG_HOME/Kavro/Kavro.ini"
printf '[Drives]\nC=%s\nC=/\n' "$tree" >"$XDG_CONFIG_HOME/Kavro/drives.ini"
mv "$work/data/Kavro.dat.drives" "$work/data-drives"
front_hands_over "a letter given twice" search alpha3
mv "$work/data-drives" "$work/data/Kavro.dat.drives"
printf '[Drives]\nC=%s\n' "$tree" >"$XDG_CONFIG_HOME/Kavro/drives.ini"
cp "$work/two.dat" "$work/old-two.dat"
front_hands_over "a drive the table has no line for" search --full --index "$work/old-two.dat" log1
# Folders the full program cleans (a settings folder, a drive's folder), and a DataPath in drive
# form whose backslash is part of a folder's name, the front places as the full program does; a
# name typed in another case than it has on disk it leaves to the full program.
front_env="XDG_CONFIG_HOME=$XDG_CONFIG_HOME/./..//${XDG_CONFIG_HOME##*/}/" \
  front_answers "a settings folder given with . and .." search alpha3
mkdir -p "$work/da\\ta"
cp "$work/data/Kavro.dat" "$work/da\\ta/Kavro.dat"  # as of an older build: no table beside it
printf '[Drives]\nC=%s//.\nW=%s/\n' "$tree" "$work" >"$XDG_CONFIG_HOME/Kavro/drives.ini"
# (In the settings file each backslash is written twice.)
for dataPath in 'W:\\da\\ta\\' 'W:da\\ta\\'; do
  printf '[General]\nDataPath=%s\n' "$dataPath" >"$XDG_CONFIG_HOME/Kavro/Kavro.ini"
  front_answers "DataPath $dataPath, a folder with a backslash" search alpha3
done
printf '[General]\nDataPath=%s\n' 'W:\\DA\\ta\\' >"$XDG_CONFIG_HOME/Kavro/Kavro.ini"
front_hands_over "DataPath in another case than on disk" search alpha3
printf '[General]\nDrives=CQ\nDataPath=%s/data/\n' "$work" >"$XDG_CONFIG_HOME/Kavro/Kavro.ini"
printf '[Drives]\nC=%s\n' "$tree" >"$XDG_CONFIG_HOME/Kavro/drives.ini"
# A language whose collation orders printable ASCII as the common Unicode order does: the front
# orders the names with punctuation itself; a name outside ASCII, or any other language, it
# leaves to the full program.
front_env=LC_ALL=en_US.UTF-8 front_answers "the order of English" \
  search --full --index "$work/order.dat" --drive E="$work/order" x
front_env="LC_ALL= LC_COLLATE=de_DE.UTF-8" front_answers "the order of German" \
  search --full --index "$work/order.dat" --drive E="$work/order" x
front_env=LC_ALL=da_DK.UTF-8 front_hands_over "the order of another locale" search --full alpha
mkdir -p "$work/accents/café" "$work/accents/cafe"
expect_exit 0 "build accents" "$cli" build --drive E="$work/accents" --index "$work/accents.dat"
front_env=LC_ALL=fr_FR.UTF-8 front_hands_over "a name outside ASCII in French" \
  search --full --index "$work/accents.dat" --drive E="$work/accents" caf
front_hands_over "paths" paths

# No DataPath: the per-user data folder.
printf '[General]\nDrives=C\n' >"$XDG_CONFIG_HOME/Kavro/Kavro.ini"
expect_exit 0 "build into the data folder" "$cli" build
[ -s "$XDG_DATA_HOME/Kavro/Kavro.dat" ] || fail "no index in \$XDG_DATA_HOME/Kavro"
# A data folder past 260 characters is used as any other, by the build and by the search.
long_share=$work/$(printf 'd%.0s' $(seq 150))/$(printf 'e%.0s' $(seq 150))
XDG_DATA_HOME=$long_share expect_exit 0 "build into a long data folder" "$cli" build
[ -s "$long_share/Kavro/Kavro.dat" ] || fail "no index in the long data folder"
XDG_DATA_HOME=$long_share expect_exit 0 "search in a long data folder" "$cli" search --drive-form alpha3
[ "$(cat "$work/out")" = 'C:\alpha2\ALPHA3' ] || fail "long data folder search gave: $(cat "$work/out")"

# A failed build keeps the previous index.
cp "$index" "$work/before.dat"
expect_exit 2 "build into a missing folder" "$cli" build --drive C="$tree" --index "$work/no/such/k.dat"
grep -q "File not found" "$work/err" || fail "missing data folder: $(cat "$work/err")"

# Commands that only read create nothing: no drive table, no data folder, in a fresh home.
# A missing index names the file and the command that makes it.
fresh=$work/fresh
mkdir -p "$fresh/home" "$fresh/config" "$fresh/share"
for case in "2 search alpha" "2 paths" "2 paths --native" "0 history" "0 pinned -0"; do
  # shellcheck disable=SC2086
  HOME=$fresh/home XDG_CONFIG_HOME=$fresh/config XDG_DATA_HOME=$fresh/share \
    expect_exit ${case%% *} "${case#* } in a fresh home" "$cli" ${case#* }
  left=$(find "$fresh" -mindepth 2)
  [ -z "$left" ] || fail "${case#* } created: $left"
  if [ "${case%% *}" = 2 ]; then
    [ "$(cat "$work/err")" = "kavro-cli: no index at $fresh/share/Kavro/Kavro.dat; run 'kavro-cli build' first" ] ||
      fail "${case#* } without an index: $(cat "$work/err")"
  else
    [ ! -s "$work/out" ] || fail "${case#* } printed: $(cat "$work/out")"
  fi
done

# history and pinned: the window's lists in their order, native, empty and missing slots
# skipped, a name that is not UTF-8 (stored as its bytes) as it is on disk; a path on a drive
# without a folder stays as stored, named once. The settings file is read, never written.
printf '%s\n' '[History]' 'Entry1=C:\\alpha2\\ALPHA3' 'Entry2=' \
  "Entry3=@ByteArray(C:\\\\latin1 \\xe9t\\xe9)" 'Entry5=Q:\\gone' 'Entry6=/srv/native' \
  'Entry10=Q:\\also gone' '[Permanent%20History]' 'Entry1=' 'Entry2=C:\\beta\\alpha' \
  'Entry3=ErRoR' 'Entry5=C:\\Temp' >"$XDG_CONFIG_HOME/Kavro/Kavro.ini"
printf '[Drives]\nC=%s\n' "$tree" >"$XDG_CONFIG_HOME/Kavro/drives.ini"
cp "$XDG_CONFIG_HOME/Kavro/Kavro.ini" "$work/ini-before"
before=$(ls -la --time-style=full-iso "$XDG_CONFIG_HOME/Kavro")
expect_exit 0 "history" "$cli" history
printf '%s\n' "$tree/alpha2/ALPHA3" "$tree/latin1 $(printf '\351t\351')" 'Q:\gone' /srv/native 'Q:\also gone' |
  cmp -s - "$work/out" || fail "history gave: $(cat -v "$work/out")"
[ "$(cat "$work/err")" = "kavro-cli: drive Q: has no folder; its paths are shown as stored" ] ||
  fail "history warned: $(cat "$work/err")"
expect_exit 0 "pinned -0" "$cli" pinned -0
printf '%s\0' "$tree/beta/alpha" "$tree/Temp" | cmp -s - "$work/out" || fail "pinned gave: $(od -c "$work/out")"
expect_exit 0 "pinned --drive-form" "$cli" pinned --drive-form
printf '%s\n' 'C:\beta\alpha' 'C:\Temp' | cmp -s - "$work/out" || fail "pinned --drive-form gave: $(cat "$work/out")"
cmp -s "$XDG_CONFIG_HOME/Kavro/Kavro.ini" "$work/ini-before" || fail "history or pinned changed Kavro.ini"
[ "$(ls -la --time-style=full-iso "$XDG_CONFIG_HOME/Kavro")" = "$before" ] ||
  fail "history or pinned changed the settings folder"
# A data folder on a drive without a folder names that drive.
printf '[General]\nDrives=C\nDataPath=Q:\\\\data\\\\\n' >"$XDG_CONFIG_HOME/Kavro/Kavro.ini"
expect_exit 2 "search with the data folder on a drive without folder" "$cli" search alpha
[ "$(cat "$work/err")" = 'kavro-cli: the data folder Q:\data\ lies on drive Q, which has no folder in the drive table' ] ||
  fail "data folder on drive Q: $(cat "$work/err")"
printf '[General]\nDrives=C\n' >"$XDG_CONFIG_HOME/Kavro/Kavro.ini"

# Relative XDG folders are ignored: the build goes to ~/.local/share/Kavro, nothing lands here.
mkdir -p "$fresh/cwd" "$fresh/home/.config/Kavro"
printf '[General]\nDrives=C\n' >"$fresh/home/.config/Kavro/Kavro.ini"
printf '[Drives]\nC=%s\n' "$tree" >"$fresh/home/.config/Kavro/drives.ini"
(cd "$fresh/cwd" && HOME=$fresh/home XDG_CONFIG_HOME=rel/config XDG_DATA_HOME=rel/share \
  expect_exit 0 "build with relative XDG folders" "$cli" build)
[ -s "$fresh/home/.local/share/Kavro/Kavro.dat" ] || fail "relative XDG_DATA_HOME was not ignored"
[ -z "$(ls -A "$fresh/cwd")" ] || fail "relative XDG folders were used: $(ls -A "$fresh/cwd")"
[ "$(stat -c %a "$fresh/home/.local/share/Kavro")" = 700 ] || fail "data folder is not 0700"
[ "$(stat -c %a "$fresh/home/.local/share/Kavro/Kavro.dat")" = 600 ] || fail "new index is not 0600"
# Without HOME there is no settings folder: a clear error, and nothing made below /.
for args in "search alpha" "build --drive C=$tree"; do
  before=$(ls -d /.config/Kavro /.local/share/Kavro 2>/dev/null)
  # shellcheck disable=SC2086
  env -u HOME -u XDG_CONFIG_HOME -u XDG_DATA_HOME "$cli" $args >"$work/out" 2>"$work/err"
  [ $? -eq 2 ] || fail "$args without HOME: exit not 2"
  grep -q "HOME is not set" "$work/err" || fail "$args without HOME: $(cat "$work/err")"
  [ "$(ls -d /.config/Kavro /.local/share/Kavro 2>/dev/null)" = "$before" ] ||
    fail "$args without HOME made folders below /"
done

# Out of memory: the usual one-line error and exit 2, the temporary file gone, the old index kept.
# The limit is the lowest at which kavro-cli starts at all; listing the wide folder needs more.
mkdir -p "$work/wide"
long=$(printf 'n%.0s' $(seq 240))
(cd "$work/wide" && seq -f "$long%06g" 30000 | xargs mkdir)
cp "$index" "$work/memory.dat"
limit=20000
while ! (ulimit -v "$limit" && "$cli" --help >/dev/null 2>&1); do
  limit=$((limit + 1024))
  [ "$limit" -lt 1000000 ] || break
done
threads_to_try="1 16"
if [ "$limit" -ge 1000000 ]; then
  echo "out-of-memory check skipped: kavro-cli does not start under a memory limit (sanitizers)"
  threads_to_try=
fi
for threads in $threads_to_try; do
  (ulimit -v "$limit" && exec "$cli" build --threads "$threads" --drive C="$work/wide" \
    --index "$work/memory.dat") >"$work/out" 2>"$work/err"
  code=$?
  [ "$code" -eq 2 ] || fail "out of memory ($threads threads): exit $code; $(cat "$work/err")"
  [ "$(cat "$work/err")" = "kavro-cli: Out of memory." ] ||
    fail "out of memory ($threads threads): $(cat "$work/err")"
  cmp -s "$work/memory.dat" "$index" || fail "out of memory changed the old index"
  ls "$work"/memory.dat.new-* >/dev/null 2>&1 && fail "out of memory left its temporary file"
  rm -f "$work"/memory.dat.new-*
done

# Exclusions: the drive table's [Exclude] group plus the --exclude options of one run, checked
# against find with the matching prunes.
printf '[Drives]\nC=%s\n[Exclude]\nNames=ALPHA*\n' "$tree" >"$XDG_CONFIG_HOME/Kavro/drives.ini"
expect_exit 0 "build with exclusions" "$cli" build --drive C="$tree" --index "$work/x.dat" \
  --exclude beta --exclude-path "$tree/Users/me" --exclude-path "$work/gone"
grep -qF "excluded folder $work/gone does not exist" "$work/err" ||
  fail "no note on the missing excluded folder: $(cat "$work/err")"
expect_exit 0 "paths after exclusions" "$cli" paths --index "$work/x.dat" --native --drive C="$tree"
find "$tree" -xdev \( -name '.*' -o -iname 'alpha*' -o -name beta -o -path "$tree/Users/me" \) \
  -prune -o -type d -print >"$work/find-x"
cmp -s "$work/out" "$work/find-x" || fail "excluded build differs from find: $(diff "$work/out" "$work/find-x")"
# Bad input: the message names the reason and the previous index stays as it was.
cp "$work/x.dat" "$work/x-before.dat"
for args in "--exclude-path relative/folder" "--exclude a/b" "--exclude-path $tree/Alpha/file"; do
  # shellcheck disable=SC2086
  expect_exit 2 "build $args" "$cli" build --drive C="$tree" --index "$work/x.dat" $args
  grep -qE "not an absolute path|holds a /|is not a folder" "$work/err" ||
    fail "build $args: $(cat "$work/err")"
done
for group in 'Name=beta' 'Names=beta\nNames=ALPHA*' 'Names=beta\n[Exclude]\nPaths=/srv'; do
  printf "[Drives]\nC=%s\n[Exclude]\n$group\n" "$tree" >"$XDG_CONFIG_HOME/Kavro/drives.ini"
  expect_exit 2 "build with [Exclude] $group" "$cli" build --drive C="$tree" --index "$work/x.dat"
  grep -qE 'has a line "Name"|has two Names= lines|has two \[Exclude\] groups' "$work/err" ||
    fail "[Exclude] $group: $(cat "$work/err")"
  cmp -s "$work/x.dat" "$work/x-before.dat" || fail "a refused build changed the index"
done
printf '[Drives]\nC=%s\n[Exclude]\nNames=beta;ALPHA*\n' "$tree" >"$XDG_CONFIG_HOME/Kavro/drives.ini"
expect_exit 0 "build with a comment in [Exclude]" "$cli" build --drive C="$tree" --index "$work/x.dat"
grep -qF 'the Names= line of [Exclude] in '"$XDG_CONFIG_HOME"'/Kavro/drives.ini ends at a semicolon: "ALPHA*" is read as a comment' "$work/err" ||
  fail "a comment in [Exclude]: $(cat "$work/err")"
printf '[Drives]\nC=%s\n' "$tree" >"$XDG_CONFIG_HOME/Kavro/drives.ini"

# A bind mount is the folder it shows: excluded by either of its two paths, the folder's
# contents go both ways. Needs root for a private mount namespace.
if [ "$(id -u)" -eq 0 ] && unshare -m true 2>/dev/null; then
  b=$work/bind
  mkdir -p "$b/src/data/inner" "$b/view"
  bound_build() {  # bound_build INDEX EXCLUDED
    unshare -m sh -c 'mount --bind "$1/src/data" "$1/view" && shift && exec "$@"' sh "$b" \
      "$cli" build --drive C="$b" --index "$1" --exclude-path "$2"
  }
  expect_exit 0 "build through a bind mount" bound_build "$work/b1.dat" "$b/view"
  expect_exit 0 "paths of the bind build" "$cli" paths --drive-form --index "$work/b1.dat"
  [ "$(sort "$work/out" | tr '\n' ' ')" = 'C:\ C:\src ' ] ||
    fail "excluding the bind mount left: $(tr '\n' ' ' <"$work/out")"
  expect_exit 0 "build excluding the bound folder" bound_build "$work/b2.dat" "$b/src/data"
  expect_exit 0 "paths of the second bind build" "$cli" paths --drive-form --index "$work/b2.dat"
  # The mount point's own record stays: its name in its parent is that of the folder beneath.
  [ "$(sort "$work/out" | tr '\n' ' ')" = 'C:\ C:\src C:\view ' ] ||
    fail "excluding the bound folder left: $(tr '\n' ' ' <"$work/out")"
else
  echo "skipped: the bind mount checks need root and unshare" >&2
fi

# An index that no build writes: cut inside its last record, or garbage. search and paths both
# refuse it in the index's own words, print nothing, and leave it as it was.
head -c -3 "$index" >"$work/cut.dat"
yes garbage | head -c 4096 >"$work/garbage.dat"
for damaged in "$work/cut.dat" "$work/garbage.dat"; do
  cp "$damaged" "$work/damaged-before"
  for command in "search --drive-form --index $damaged alpha" "paths --drive-form --index $damaged"; do
    # shellcheck disable=SC2086
    expect_exit 2 "$command" "$cli" $command
    [ "$(cat "$work/err")" = "kavro-cli: $damaged is damaged." ] ||
      fail "$command: $(cat "$work/err")"
    [ -s "$work/out" ] && fail "$command printed: $(head -c 200 "$work/out")"
  done
  cmp -s "$damaged" "$work/damaged-before" || fail "reading $damaged changed it"
done
# A read-only index is read as any other.
cp "$index" "$work/readonly.dat"
chmod 0444 "$work/readonly.dat"
expect_exit 0 "search on a read-only index" "$cli" search --drive-form --index "$work/readonly.dat" alpha3
[ "$(cat "$work/out")" = 'C:\alpha2\ALPHA3' ] || fail "read-only index gave: $(cat "$work/out")"

# A disk with room for an index of 1 MiB and more but not for its name filter: the build writes
# the index, leaves the filter out, says so in one line, and exits 0. Needs root for a private
# mount namespace with a small tmpfs.
if [ "$(id -u)" -eq 0 ] && unshare -m true 2>/dev/null; then
  big=$work/big
  for i in $(seq -w 0 149); do
    mkdir -p "$big/a-folder-with-a-long-name-$i"/and-another-long-folder-name-{000..249}
  done
  expect_exit 0 "build of the big tree" "$cli" build --drive C="$big" --index "$work/big.dat"
  [ -f "$work/big.dat.filter" ] || fail "no name filter beside an index of $(wc -c <"$work/big.dat") bytes"
  room=$(( $(wc -c <"$work/big.dat") / 1024 + 64 ))
  mkdir -p "$work/small"
  small_build() {
    unshare -m sh -c '
      dir=$1 room=$2
      shift 2
      mount -t tmpfs -o size="${room}k" tmpfs "$dir" || exit 9
      "$@" || exit $?
      { ls -A "$dir"; "$1" search --drive-form --index "$dir/Kavro.dat" a-folder-with-a-long-name-042 | wc -l; } >"$dir.list"' \
      sh "$work/small" "$room" "$cli" build --drive C="$big" --index "$work/small/Kavro.dat"
  }
  expect_exit 0 "build on a disk without room for the filter" small_build
  [ "$(grep -c . "$work/err")" -eq 2 ] || fail "build on a full disk said: $(cat "$work/err")"
  grep -qxF "kavro-cli: $work/small/Kavro.dat.filter was not written (Disk full); searches read the whole index" \
    "$work/err" || fail "build on a full disk said: $(cat "$work/err")"
  [ "$(tr '\n' ' ' <"$work/small.list")" = "Kavro.dat Kavro.dat.drives 1 " ] ||
    fail "the full disk held: $(cat "$work/small.list")"
else
  echo "skipped: the full disk check needs root and unshare" >&2
fi

# An index names the folders it was built from: the build keeps its letter-to-folder table
# beside it (with the index's permissions), and every reader places the folders through it,
# whatever drives.ini says later. Each path is made from the index's names, one per folder, so a
# name with a backslash and a folder below another stay two folders.
p=$work/proj
mkdir -p "$p/Alpha" "$p/back\\slash" "$p/back/slash"
printf '[General]\nDrives=C\nDataPath=%s/data/\n' "$work" >"$XDG_CONFIG_HOME/Kavro/Kavro.ini"
printf '[Drives]\nC=%s\n' "$tree" >"$XDG_CONFIG_HOME/Kavro/drives.ini"
expect_exit 0 "build of the window's drives" "$cli" build
cp "$work/data/Kavro.dat" "$work/window.dat"
expect_exit 2 "build --drive without --index" "$cli" build --drive C="$p"
grep -qF "build --drive needs --index FILE" "$work/err" || fail "build --drive without --index: $(cat "$work/err")"
cmp -s "$work/data/Kavro.dat" "$work/window.dat" || fail "build --drive replaced the window's index"
expect_exit 0 "build --drive into the window's index, named" "$cli" build --drive C="$p" --index "$work/data/Kavro.dat"
[ "$(stat -c %a "$work/data/Kavro.dat.drives")" = "$(stat -c %a "$work/data/Kavro.dat")" ] ||
  fail "the index's drive table has other permissions than the index"
expect_exit 0 "search after a --drive build" "$cli" search --full alpha
[ "$(cat "$work/out")" = "$p/Alpha" ] || fail "search after a --drive build gave: $(cat "$work/out")"
front_answers "search after a --drive build" search --full alpha
expect_exit 0 "names with backslashes" "$cli" search --full slash
printf '%s\n' "$p/back/slash" "$p/back\\slash" | cmp -s - "$work/out" ||
  fail "names with backslashes gave: $(cat "$work/out")"
front_answers "names with backslashes" search --full slash
# A hit whose folder is gone since the build is placed from the index all the same, by the
# front as by the full program: through the index's own table, through drives.ini for an index
# of an older build (whose C holds no back/slash), and through a --drive folder that is gone.
mv "$p/Alpha" "$work/Alpha-away"
expect_exit 0 "a hit gone since the build" "$cli" search --full alpha
[ "$(cat "$work/out")" = "$p/Alpha" ] || fail "a hit gone since the build gave: $(cat "$work/out")"
front_answers "a hit gone since the build" search --full alpha
mv "$work/data/Kavro.dat.drives" "$work/kept-away"
expect_exit 0 "a hit gone since the build of an older index" "$cli" search --full slash
printf '%s\n' "$tree/back/slash" "$tree/back\\slash" | cmp -s - "$work/out" ||
  fail "a hit gone since the build of an older index gave: $(cat "$work/out")"
front_answers "a hit gone since the build of an older index" search --full slash
front_answers "a hit of a --drive folder that is gone" search --full --drive C="$work/gone" slash
mv "$work/kept-away" "$work/data/Kavro.dat.drives"
mv "$work/Alpha-away" "$p/Alpha"
expect_exit 0 "paths after a --drive build" "$cli" paths
find "$p" -type d -print | sort | cmp -s - <(sort "$work/out") || fail "paths after a --drive build: $(cat "$work/out")"
# drives.ini unreadable or a folder: a reader that needs it (for an index of an older build)
# says so; one that does not (the index keeps its table, DataPath is a path of this system)
# answers.
mv "$XDG_CONFIG_HOME/Kavro/drives.ini" "$work/drives.ini"
mkdir "$XDG_CONFIG_HOME/Kavro/drives.ini"
expect_exit 0 "search with a folder for drives.ini" "$cli" search alpha
[ "$(cat "$work/out")" = "$p/Alpha" ] || fail "search with a folder for drives.ini: $(cat "$work/out")"
front_answers "search with a folder for drives.ini" search alpha
printf '[General]\nDrives=C\n' >"$XDG_CONFIG_HOME/Kavro/Kavro.ini"  # the index of the data folder
expect_exit 0 "search without DataPath with a folder for drives.ini" "$cli" search alpha3
[ "$(cat "$work/out")" = "$tree/alpha2/ALPHA3" ] || fail "search without DataPath: $(cat "$work/out")"
front_answers "search without DataPath with a folder for drives.ini" search alpha3
printf '[General]\nDrives=C\nDataPath=%s/data/\n' "$work" >"$XDG_CONFIG_HOME/Kavro/Kavro.ini"
mv "$work/data/Kavro.dat.drives" "$work/kept-away"
for args in "search alpha" "paths"; do
  # shellcheck disable=SC2086
  expect_exit 2 "$args of an older index with a folder for drives.ini" "$cli" $args
  [ "$(cat "$work/err")" = "kavro-cli: cannot read $XDG_CONFIG_HOME/Kavro/drives.ini: it is a folder, so the folders of the drive letters are not known" ] ||
    fail "$args with a folder for drives.ini: $(cat "$work/err")"
  [ ! -s "$work/out" ] || fail "$args with a folder for drives.ini printed: $(cat "$work/out")"
done
front_hands_over "search of an older index with a folder for drives.ini" search alpha
rmdir "$XDG_CONFIG_HOME/Kavro/drives.ini"
mv "$work/drives.ini" "$XDG_CONFIG_HOME/Kavro/drives.ini"
if [ "$(id -u)" -ne 0 ]; then
  chmod 000 "$XDG_CONFIG_HOME/Kavro/drives.ini"
  expect_exit 2 "search with an unreadable drives.ini" "$cli" search alpha
  grep -qF "drives.ini: Permission denied, so the folders" "$work/err" || fail "unreadable drives.ini: $(cat "$work/err")"
  chmod 600 "$XDG_CONFIG_HOME/Kavro/drives.ini"
else
  echo "skipped: drives.ini at mode 000 is readable by root (the folder in its place was checked)" >&2
fi
mv "$work/kept-away" "$work/data/Kavro.dat.drives"
# The index's own table: missing (an older build) it is drives.ini's; unreadable, damaged or
# made for another index, the readers say so, the front as the full program does.
kept=$work/data/Kavro.dat.drives
cp "$kept" "$work/kept"
mv "$kept" "$work/kept-away"
expect_exit 0 "search without the index's table" "$cli" search alpha
[ "$(cat "$work/out")" = "$tree/Alpha" ] || fail "search without the index's table: $(cat "$work/out")"
mv "$work/kept-away" "$kept"
for case in folder damaged other; do
  cp "$work/kept" "$work/kept-restore"
  case $case in
    folder) rm "$kept" && mkdir "$kept"; want="cannot be read (it is a folder)" ;;
    damaged) sed -i 's/^C=/c /' "$kept"; want="is damaged" ;;
    other) cp "$work/data/Kavro.dat" "$work/copy.dat" && mv "$work/copy.dat" "$work/data/Kavro.dat"
           want="was written for another index file" ;;
  esac
  expect_exit 2 "search with the index's table $case" "$cli" search alpha
  grep -qF "$kept, $want" "$work/err" || fail "the index's table $case: $(cat "$work/err")"
  [ ! -s "$work/out" ] || fail "the index's table $case printed: $(cat "$work/out")"
  front_hands_over "the index's table $case" search alpha
  rm -rf "$kept" && mv "$work/kept-restore" "$kept"
done

# Usage and version.
expect_exit 0 "--version" "$cli" --version
version=$(sed -n 's/^project(Kavro VERSION \([0-9.]*\).*/\1/p' "$(dirname "$0")/../../CMakeLists.txt")
[ "$(cat "$work/out")" = "kavro-cli $version" ] || fail "--version gave: $(cat "$work/out"), expected $version"
expect_exit 0 "--help" "$cli" --help
grep -q "kavro-cli search" "$work/out" || fail "--help prints no usage"
grep -q -- "--exclude-path FOLDER" "$work/out" || fail "--help does not explain --exclude-path"
for args in "" "frobnicate" "search" "build --drive C" "build --drive 1=/x" "search -0" \
            "paths --full" "build extra" "build --index" "build --threads 0" \
            "build --threads x" "build --threads=257" "search --threads 2 x" \
            "build --exclude" "build --exclude-path=" "search --exclude x x" \
            "history --index x" "pinned extra" "history --full" "build -0" "--version x"; do
  # shellcheck disable=SC2086
  expect_exit 2 "bad arguments '$args'" "$cli" $args
  grep -q "Usage" "$work/err" || fail "bad arguments '$args' print no usage"
done

[ "$failures" -eq 0 ] && echo "all kavro-cli checks passed"
exit $((failures > 0))
