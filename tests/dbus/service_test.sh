#!/usr/bin/env bash
# service_test.sh KAVRO KAVRO_CLI PACKAGING_DIR: the real program on a private session bus. The
# bus starts it for a search through a service file (the packaging's, pointing at the built
# program); then each kind of call, a second start, a rebuild and a missing index.
set -u
if [ "${1:-}" != --inside ]; then
  . "$(dirname "$0")/../support/require-tools.sh"
  require_tools dbus-run-session gdbus
  kavro=$1 cli=$2 packaging=$3
  work=$(mktemp -d)
  export KAVRO_TEST_WORK=$work KAVRO=$kavro KAVRO_CLI=$cli
  export HOME=$work/home XDG_CONFIG_HOME=$work/config XDG_DATA_HOME=$work/share \
         XDG_RUNTIME_DIR=$work/run XDG_DATA_DIRS=$work/xdg QT_QPA_PLATFORM=offscreen
  mkdir -p "$HOME" "$XDG_CONFIG_HOME/Kavro" "$XDG_DATA_HOME" "$work/data" "$work/xdg/dbus-1/services"
  chmod 700 "$XDG_CONFIG_HOME/Kavro"
  mkdir -m 700 "$XDG_RUNTIME_DIR"
  mkdir -p "$work/tree/Letters" "$work/tree/Old/Letters" "$work/tree/Work"
  # A file manager that notes the folder it was given.
  printf '#!/bin/sh\nprintf "%%s\\n" "$1" >>"%s/opened"\n' "$work" >"$work/fm"
  chmod +x "$work/fm"
  printf '[Drives]\nC=%s\n' "$work/tree" >"$XDG_CONFIG_HOME/Kavro/drives.ini"
  printf '[General]\nDataPath=%s/data/\nUseExplorer=1\nFileManager=%s/fm\n' "$work" "$work" \
    >"$XDG_CONFIG_HOME/Kavro/Kavro.ini"
  sed "s|@KAVRO_PATH@|$kavro|" "$packaging/io.github.kavro.Kavro.service.in" \
    >"$work/xdg/dbus-1/services/io.github.kavro.Kavro.service"
  # Where the desktops look for Kavro: as the provider and plugin files say.
  ini=$packaging/io.github.kavro.Kavro.search-provider.ini
  plugin=$packaging/io.github.kavro.Kavro.krunner.desktop
  export BUS=$(sed -n 's/^BusName=//p' "$ini") GNOME_PATH=$(sed -n 's/^ObjectPath=//p' "$ini") \
         KRUNNER_PATH=$(sed -n 's/^X-Plasma-DBusRunner-Path=//p' "$plugin")
  "$cli" build --drive C="$work/tree" --index "$work/data/Kavro.dat" >/dev/null 2>&1 ||
    { echo "FAIL: kavro-cli build"; exit 1; }
  dbus-run-session -- "$0" --inside
  status=$?
  rm -rf "$work"
  exit $status
fi

work=$KAVRO_TEST_WORK
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
call() {  # OBJECT_PATH METHOD ARGS...: the reply, as gdbus prints it
  local path=$1 method=$2
  shift 2
  gdbus call --session --timeout 20 --dest "$BUS" --object-path "$path" --method "$method" "$@" 2>&1
}
gnome() { local m=$1; shift; call "$GNOME_PATH" "org.gnome.Shell.SearchProvider2.$m" "$@"; }
krunner() { local m=$1; shift; call "$KRUNNER_PATH" "org.kde.krunner1.$m" "$@"; }
expect() {  # WHAT WANT GOT
  [ "$3" = "$2" ] || fail "$1: got $3, expected $2"
}
# Waits until the file manager has been given FOLDER (at most 10 s).
wait_opened() {
  local i
  for ((i = 0; i < 200; i++)); do
    grep -qxF "$1" "$work/opened" 2>/dev/null && return 0
    sleep 0.05
  done
  fail "the file manager was not given $1 (it got: $(cat "$work/opened" 2>/dev/null))"
}
owner_pid() {
  gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
    --method org.freedesktop.DBus.GetConnectionUnixProcessID "$BUS" 2>/dev/null |
    sed -n 's/^(uint32 \([0-9]*\),)$/\1/p'
}

# The first search starts Kavro through the service file.
expect "bus-activated GetInitialResultSet" "(['C:\\\\Letters', 'C:\\\\Old\\\\Letters'],)" \
  "$(gnome GetInitialResultSet "['letters']")"
pid=$(owner_pid)
[ -n "$pid" ] || { fail "nobody owns $BUS after the first search"; exit 1; }
[ "$(readlink "/proc/$pid/exe")" = "$(readlink -f "$KAVRO")" ] || fail "$BUS is not owned by $KAVRO"
tr '\0' ' ' <"/proc/$pid/cmdline" | grep -q -- "--search-service" || fail "started without --search-service"

expect "GetResultMetas" \
  "([{'description': <'$work/tree/Letters'>, 'gicon': <'folder'>, 'id': <'C:\\\\Letters'>, 'name': <'Letters'>}],)" \
  "$(gnome GetResultMetas "['C:\\\\Letters']")"
expect "ActivateResult" "()" "$(gnome ActivateResult "'C:\\\\Letters'" "['letters']" 0)"
wait_opened "$work/tree/Letters"
grep -q '^Entry1=C:\\\\Letters$' "$XDG_CONFIG_HOME/Kavro/Kavro.ini" ||
  fail "the opened folder is not history entry 1: $(grep Entry1 "$XDG_CONFIG_HOME/Kavro/Kavro.ini")"

case $(krunner Match lett) in
  *"('C:\\\\Old\\\\Letters', 'Letters', 'folder', "*) ;;
  *) fail "Match lett gave: $(krunner Match lett)" ;;
esac
expect "Run" "()" "$(krunner Run "'C:\\\\Old\\\\Letters'" "''")"
wait_opened "$work/tree/Old/Letters"

# Second starts end at once and leave the serving copy alone.
for args in --search-service ""; do
  timeout 20 "$KAVRO" $args >/dev/null 2>&1
  status=$?
  [ "$status" -eq 0 ] || fail "a second start ($args) ended with $status"
done
[ "$(owner_pid)" = "$pid" ] || fail "the bus name changed hands after a second start"

# A rebuild renames a new index over the old: the next search finds the new folder.
mkdir "$work/tree/Fresh"
"$KAVRO_CLI" build --drive C="$work/tree" --index "$work/data/Kavro.dat" >/dev/null 2>&1
expect "after a rebuild" "(['C:\\\\Fresh'],)" "$(gnome GetInitialResultSet "['fresh']")"

# A missing index: empty answers, and Kavro goes on serving.
mv "$work/data/Kavro.dat" "$work/data/away"
expect "missing index" "(@as [],)" "$(gnome GetInitialResultSet "['letters']")"
expect "missing index, KRunner" "(@a(sssida{sv}) [],)" "$(krunner Match letters)"
mv "$work/data/away" "$work/data/Kavro.dat"
expect "index back" "(['C:\\\\Fresh'],)" "$(gnome GetInitialResultSet "['fresh']")"
[ "$(owner_pid)" = "$pid" ] || fail "Kavro did not keep serving"

kill "$pid"
if ((failures)); then
  echo "$failures check(s) failed" >&2
  exit 1
fi
echo "all checks passed"
