#!/usr/bin/env bash
# kavro-cli watch over a small tree: it writes the index at start, finds a change at its next
# sweep, refuses a second watcher on the same index, ends cleanly on SIGTERM, and starts again
# after it was killed. The index it writes is the one a build writes.
set -u
cli=$1
work=$(mktemp -d)
pids=()
cleanup() { for p in "${pids[@]}"; do kill -9 "$p" 2>/dev/null; done; rm -rf "$work"; }
trap cleanup EXIT
export HOME=$work/home XDG_CONFIG_HOME=$work/config XDG_DATA_HOME=$work/share \
       XDG_RUNTIME_DIR=$work/run
mkdir -p "$HOME" "$XDG_CONFIG_HOME/Kavro" "$XDG_DATA_HOME" "$XDG_RUNTIME_DIR"

failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
tree=$work/tree index=$work/kavro.dat
mkdir -p "$tree"/{a/b,c}
# until_true SECONDS COMMAND...: whether the command succeeds within the time.
until_true() {
  local end=$((SECONDS + $1))
  shift
  until "$@"; do
    [ $SECONDS -ge $end ] && return 1
    sleep 0.05
  done
}
found() { "$cli" search --drive-form --index "$index" --full "$1" >/dev/null 2>&1; }
same_as_build() {
  "$cli" build --drive C="$tree" --index "$work/fresh.dat" 2>/dev/null &&
    cmp -s "$index" "$work/fresh.dat"
}
start() {
  : >>"$work/watch.err"
  "$cli" watch --interval 1 --drive C="$tree" --index "$index" 2>>"$work/watch.err" &
  pids+=($!)
  watcher=$!
}

start
until_true 10 test -s "$index" || fail "the watcher wrote no index"
until_true 10 grep -q "all walked" "$work/watch.err" || fail "no first pass reported"
mkdir "$tree/c/newfolder"
until_true 5 found newfolder || fail "a new folder was not found within a sweep"
mv "$tree/a" "$tree/c/moved"
until_true 5 found moved || fail "a moved folder was not found within a sweep"
until_true 5 same_as_build || fail "the watcher's index differs from a build's"

"$cli" watch --drive C="$tree" --index "$index" >"$work/out" 2>"$work/err"
code=$?
[ $code -eq 2 ] || fail "a second watcher: exit $code, expected 2"
grep -q "another watcher keeps $index current (process $watcher)" "$work/err" ||
  fail "a second watcher was not refused by name: $(cat "$work/err")"

kill -TERM "$watcher"
wait "$watcher"
code=$?
[ $code -eq 0 ] || fail "SIGTERM: exit $code, expected 0"
ls "$work" | grep -q 'new-' && fail "temporary files left after SIGTERM"

start
sleep 0.3
kill -9 "$watcher"
wait "$watcher" 2>/dev/null
rmdir "$tree/c/newfolder"
start
until_true 10 bash -c "! \"$cli\" search --drive-form --index \"$index\" --full newfolder >/dev/null 2>&1" ||
  fail "after a restart a removed folder stays"
until_true 5 same_as_build || fail "after a restart the index differs from a build's"
kill -TERM "$watcher"
wait "$watcher"

# The recent folders of the settings are watched, within KAVRO_WATCH_LIMIT (the kernel's own
# count, from fdinfo).
printf '[History]\nEntry1=C:\\\\c\nEntry2=C:\\\\c\\\\moved\n' >"$XDG_CONFIG_HOME/Kavro/Kavro.ini"
watches() {
  local f n=0
  for f in /proc/"$watcher"/fd/*; do
    [ "$(readlink "$f")" = anon_inode:inotify ] &&
      n=$((n + $(grep -c '^inotify wd:' "/proc/$watcher/fdinfo/${f##*/}")))
  done
  echo $n
}
: >"$work/watch.err"
for limit in 1 0; do
  KAVRO_WATCH_LIMIT=$limit start
  until_true 10 grep -q "all walked" "$work/watch.err"
  sleep 0.5
  n=$(watches)
  echo "KAVRO_WATCH_LIMIT=$limit: $n watches"
  if [ $limit -eq 1 ]; then
    [ "$n" -eq 1 ] || fail "KAVRO_WATCH_LIMIT=1: $n watches"
  else
    [ "$n" -ge 3 ] || fail "the recent folders, their parents and sub-folders: $n watches"
  fi
  kill -TERM "$watcher"
  wait "$watcher"
  : >"$work/watch.err"
done

[ $failures -eq 0 ] && echo "all passed"
exit $((failures > 0))
