#!/usr/bin/env bash
# kavro-cli and the settings it shares with the window: the drive letters a build indexes (listed,
# ticked and unticked by `drives`), what a build says of the letters it leaves out, and the stored
# FullSearch, which the front and the full program must read alike.
set -u
cli=$1
qt=$(dirname "$cli")/kavro-cli-qt
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME=$work/home XDG_CONFIG_HOME=$work/config XDG_DATA_HOME=$work/share
ini=$XDG_CONFIG_HOME/Kavro/Kavro.ini
table=$XDG_CONFIG_HOME/Kavro/drives.ini
mkdir -p "$HOME" "$XDG_CONFIG_HOME/Kavro" "$work"/c/{Temp/Tempx,Temp2,Attemp} "$work/proj/Temp"

failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
# run CODE DESCRIPTION COMMAND...: output in $work/out and $work/err.
run() {
  local want=$1 what=$2
  shift 2
  "$@" >"$work/out" 2>"$work/err"
  local got=$?
  [ "$got" -eq "$want" ] || fail "$what: exit $got, expected $want; stderr: $(cat "$work/err")"
}
same_file() { cmp -s "$1" "$2" || fail "$3: $(diff "$1" "$2")"; }

# Listing the drives in a fresh home writes nothing: no drive table, no settings folder.
fresh=$work/fresh
mkdir -p "$fresh/home" "$fresh/config" "$fresh/share"
HOME=$fresh/home XDG_CONFIG_HOME=$fresh/config XDG_DATA_HOME=$fresh/share run 0 "drives in a fresh home" "$cli" drives
grep -qx 'C  indexed      /' "$work/out" || fail "a fresh home's drives: $(cat "$work/out")"
[ -z "$(find "$fresh" -mindepth 2)" ] || fail "drives created: $(find "$fresh" -mindepth 2)"

# A line added to the drive table is not indexed until the letter is ticked, and the build says
# so; `drives` shows which letters are indexed.
printf '[General]\nDrives=C\n' >"$ini"
printf '[Drives]\nC=%s\nH=%s\nK=%s/unplugged\n[Seen]\n' "$work/c" "$work/proj" "$work" >"$table"
# The mount table may add letters of its own; only these are checked.
mine() { grep -E '^[CHK] ' "$work/out"; }
run 0 "drives" "$cli" drives
[ "$(mine)" = "$(printf 'C  indexed      %s\nH  not indexed  %s\nK  not indexed  %s (cannot be opened)' \
  "$work/c" "$work/proj" "$work/unplugged")" ] || fail "drives listed: $(cat "$work/out")"
run 0 "build without H" "$cli" build
grep -qE "^kavro-cli: leaving out (.*, )?H(, .*)? of the drive table" "$work/err" ||
  fail "the build does not name H: $(cat "$work/err")"
grep -q " K" <(grep "leaving out" "$work/err") && fail "the build names K, which cannot be opened"
[ "$(grep -c "leaving out" "$work/err")" -eq 1 ] || fail "not one line for the left-out letters"

run 0 "drives --add h" "$cli" drives --add h
[ "$(cat "$work/err")" = "kavro-cli: drive H: ($work/proj) ticked; 'kavro-cli build' indexes it" ] ||
  fail "--add said: $(cat "$work/err")"
grep -qx 'Drives=CH' "$ini" || fail "--add H stored: $(grep Drives "$ini")"
run 0 "drives after --add" "$cli" drives
mine | grep -qx "H  indexed      $work/proj" || fail "H not indexed after --add: $(cat "$work/out")"
run 0 "build with H" "$cli" build
grep -q "leaving out.* H" "$work/err" && fail "the build still names H: $(cat "$work/err")"
run 0 "search on H" "$cli" search --full temp
grep -qx "$work/proj/Temp" "$work/out" || fail "the build did not index H: $(cat "$work/out")"

# The dialog's order, whatever the order of the options; a letter already as asked writes nothing;
# a letter the table cannot give a folder changes nothing at all.
printf '[General]\nDrives=HC\n' >"$ini"
cp "$ini" "$work/ini-before"
run 0 "--add C --remove z" "$cli" drives --add C --remove z:
same_file "$ini" "$work/ini-before" "a request without change rewrote the settings"
for letter in K Q A; do
  run 2 "--add $letter" "$cli" drives --add "$letter" --add C
  grep -qE "cannot be opened|has no folder" "$work/err" || fail "--add $letter said: $(cat "$work/err")"
  grep -q ticked "$work/err" && fail "--add $letter said something was ticked: $(cat "$work/err")"
  same_file "$ini" "$work/ini-before" "a refused --add $letter changed the settings"
done
printf '[General]\nDrives=Hc\n' >"$ini"
run 0 "--remove C" "$cli" drives --remove C
grep -qx 'Drives=H' "$ini" || fail "--remove C of Hc stored: $(grep Drives "$ini")"
run 0 "--add C" "$cli" drives --add C
grep -qx 'Drives=CH' "$ini" || fail "--add C to H stored: $(grep Drives "$ini")"
for args in "--add" "--add CD" "--add 1" "--remove" "--full" "extra"; do
  # shellcheck disable=SC2086
  run 2 "drives $args" "$cli" drives $args
done

# A drive that cannot be opened is left out of the build and nothing else: the settings keep it,
# and no message says otherwise.
printf '[General]\nDrives=CK\n' >"$ini"
cp "$ini" "$work/ini-before"
run 0 "build with K missing" "$cli" build
grep -qx "kavro-cli: drive K: ($work/unplugged) cannot be opened; this build leaves it out, and the Drives setting keeps it ('kavro-cli drives --remove K' unticks it)" \
  "$work/err" || fail "missing K: $(cat "$work/err")"
same_file "$ini" "$work/ini-before" "a build changed the settings"
run 0 "build --drive D=missing" "$cli" build --drive D="$work/none" --drive C="$work/c" --index "$work/x.dat"
[ "$(grep -v "folders indexed" "$work/err")" = "kavro-cli: drive D: ($work/none) cannot be opened; this build leaves it out" ] ||
  fail "--drive D=missing: $(cat "$work/err")"
grep -qi "removed" "$work/err" && fail "a build says a drive was removed: $(cat "$work/err")"

# FullSearch: Properties' "Do FullSearch when searching" as the window starts with it; --full and
# --no-full override it. The front alone (a copy without the full program beside it) must give the
# full program's answer, or hand over where it cannot read the value as the settings store does.
mkdir -p "$work/alone" && cp "$cli" "$work/alone/kavro-cli"
answer() {  # answer WHO ARGS...: output, messages and exit code in $work/WHO
  local who=$1 code=0
  shift
  "$@" >"$work/$who" 2>&1 || code=$?
  echo "exit $code" >>"$work/$who"
}
exact="$work/c/Temp
exit 0"
full="$work/c/Attemp
$work/c/Temp
$work/c/Temp/Tempx
$work/c/Temp2
exit 0"
printf '[General]\nDrives=C\n' >"$ini"
run 0 "build C" "$cli" build
# STORED | ARGS | expected answer: exact or full | who answers: front or full
cases=(
  "|search temp|exact|front"
  "FullSearch=0|search temp|exact|front"
  "FullSearch=1|search temp|full|front"
  "FullSearch=1|search --no-full temp|exact|front"
  "FullSearch=0|search --full temp|full|front"
  "FullSearch=1|search --full --no-full temp|exact|front"
  "FullSearch=1|search --index $XDG_DATA_HOME/Kavro/Kavro.dat temp|full|front"
  "FullSearch=0x1|search temp|full|full"
  "FullSearch=true|search temp|exact|full"
)
for case in "${cases[@]}"; do
  IFS='|' read -r stored args expected who <<<"$case"
  want=${!expected}
  printf '[General]\nDrives=C\n%s\n' "$stored" >"$ini"
  # shellcheck disable=SC2086
  answer full "$qt" $args
  [ "$(cat "$work/full")" = "$want" ] || fail "'$stored' $args: the full program gave $(cat "$work/full")"
  # shellcheck disable=SC2086
  answer front "$work/alone/kavro-cli" $args
  if [ "$who" = front ]; then
    same_file "$work/front" "$work/full" "'$stored' $args: the front differs"
  else
    grep -q "cannot start" "$work/front" || fail "'$stored' $args: the front answered itself: $(cat "$work/front")"
  fi
done

[ "$failures" -eq 0 ] && echo "all settings checks passed"
exit $((failures > 0))
