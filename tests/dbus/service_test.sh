#!/usr/bin/env bash
# service_test.sh KAVRO KAVRO_CLI PACKAGING_DIR [KRUNNER_CLIENT]: the real program on a private
# session bus. The bus starts it for a search through a service file (the packaging's, pointing
# at the built program); then each kind of call, a second start, a rebuild and a missing index,
# and the calls of a hostile client. A second bus whose activation environment has no display
# starts it again: it answers, opens, and tells a flood of failed launches without piling up.
# KRUNNER_CLIENT, when given, is KRunner's own runner manager loading the packaging's plugin
# file; it must have been built.
set -u
if [ "${1:-}" != --inside ]; then
  . "$(dirname "$0")/../support/require-tools.sh"
  require_tools dbus-run-session gdbus
  kavro=$1 cli=$2 packaging=$3 krunner_client=${4:-}
  work=$(mktemp -d)
  export KAVRO_TEST_WORK=$work KAVRO=$kavro KAVRO_CLI=$cli KRUNNER_CLIENT=$krunner_client
  export HOME=$work/home XDG_CONFIG_HOME=$work/config XDG_DATA_HOME=$work/share \
         XDG_RUNTIME_DIR=$work/run XDG_DATA_DIRS=$work/xdg
  mkdir -p "$HOME" "$XDG_CONFIG_HOME/Kavro" "$XDG_DATA_HOME" "$work/data" "$work/xdg/dbus-1/services" \
           "$work/bin" "$work/xdg/krunner/dbusplugins"
  chmod 700 "$XDG_CONFIG_HOME/Kavro"
  mkdir -m 700 "$XDG_RUNTIME_DIR"
  mkdir -p "$work/tree/Letters" "$work/tree/Old/Letters" "$work/tree/Work" "$work/tree/caf"$'\xe9'
  # A file manager, a folder opener and a terminal that note what they were given.
  printf '#!/bin/sh\nprintf "%%s\\n" "$1" >>"%s/opened"\n' "$work" >"$work/fm"
  for program in xdg-open x-terminal-emulator; do
    printf '#!/bin/sh\nprintf "%%s %%s|%%s\\n" "%s" "$PWD" "$*" >>"%s/launched"\n' \
      "$program" "$work" >"$work/bin/$program"
  done
  chmod +x "$work/fm" "$work/bin/"*
  export PATH=$work/bin:$PATH
  printf '[Drives]\nC=%s\n' "$work/tree" >"$XDG_CONFIG_HOME/Kavro/drives.ini"
  sed "s|@KAVRO_PATH@|$kavro|" "$packaging/io.github.kavro.Kavro.service.in" \
    >"$work/xdg/dbus-1/services/io.github.kavro.Kavro.service"
  # Where the desktops look for Kavro: as the provider and plugin files say.
  ini=$packaging/io.github.kavro.Kavro.search-provider.ini
  plugin=$packaging/io.github.kavro.Kavro.krunner.desktop
  cp "$plugin" "$work/xdg/krunner/dbusplugins/"
  export BUS=$(sed -n 's/^BusName=//p' "$ini") GNOME_PATH=$(sed -n 's/^ObjectPath=//p' "$ini") \
         KRUNNER_PATH=$(sed -n 's/^X-Plasma-DBusRunner-Path=//p' "$plugin")
  "$cli" build --drive C="$work/tree" --index "$work/data/Kavro.dat" >/dev/null 2>&1 ||
    { echo "FAIL: kavro-cli build"; exit 1; }
  status=0
  # The service's standard error (the bus daemon's, which it inherits) goes to PHASE.err.
  printf '[General]\nDataPath=%s/data/\nUseExplorer=1\nFileManager=%s/fm\n' "$work" "$work" \
    >"$XDG_CONFIG_HOME/Kavro/Kavro.ini"
  QT_QPA_PLATFORM=offscreen dbus-run-session -- "$0" --inside desktop 2>"$work/desktop.err" ||
    status=1
  # A file manager that cannot be started, and no display at all.
  printf '[General]\nDataPath=%s/data/\nUseExplorer=1\nFileManager=%s/no-such-fm\n' "$work" \
    "$work" >"$XDG_CONFIG_HOME/Kavro/Kavro.ini"
  env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM \
    dbus-run-session -- "$0" --inside headless 2>"$work/headless.err" || status=1
  if ((status)); then
    for phase in desktop headless; do
      echo "--- the service's standard error ($phase), last lines:"
      tail -n 20 "$work/$phase.err"
    done
  fi
  rm -rf "$work"
  ((status)) || echo "all checks passed"
  exit $status
fi

phase=$2
work=$KAVRO_TEST_WORK
ini=$XDG_CONFIG_HOME/Kavro/Kavro.ini
failures=0
fail() { echo "FAIL ($phase): $*"; failures=$((failures + 1)); }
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
rss_kb() { sed -n 's/^VmRSS:[[:space:]]*\([0-9]*\) kB$/\1/p' "/proc/$1/status" 2>/dev/null; }
stop() {  # PID: ends the service and waits until it has gone
  local i
  kill "$1" 2>/dev/null
  for ((i = 0; i < 100; i++)); do
    [ -e "/proc/$1" ] || return 0
    sleep 0.05
  done
}

# The first search starts Kavro through the service file.
expect "bus-activated GetInitialResultSet" "(['C:\\\\Letters', 'C:\\\\Old\\\\Letters'],)" \
  "$(gnome GetInitialResultSet "['letters']")"
pid=$(owner_pid)
[ -n "$pid" ] || { fail "nobody owns $BUS after the first search"; exit 1; }
[ "$(readlink "/proc/$pid/exe")" = "$(readlink -f "$KAVRO")" ] || fail "$BUS is not owned by $KAVRO"
tr '\0' ' ' <"/proc/$pid/cmdline" | grep -q -- "--search-service" || fail "started without --search-service"

if [ "$phase" = headless ]; then
  # No display: searches are answered, folders opened, and the window is refused in one line.
  case $(krunner Match lett) in
    *"('C:\\\\Old\\\\Letters', 'Letters', 'folder', "*) ;;
    *) fail "Match lett gave: $(krunner Match lett)" ;;
  esac
  expect "LaunchSearch" "()" "$(gnome LaunchSearch "['letters']" 0)"
  expect "Run, open in Kavro" "()" "$(krunner Run "'C:\\\\Letters'" "'kavro'")"
  sleep 0.3
  [ "$(grep -c 'cannot show the window' "$work/headless.err")" = 2 ] ||
    fail "a request for the window without a display was not refused once each"

  # A flood of launches of a file manager that cannot be started: every one fails, none waits
  # for anything, and the failure is told once (no notification server here: one line).
  gnome GetInitialResultSet "['letters']" >/dev/null
  before=$(rss_kb "$pid") started=$(date +%s)
  seq 400 | xargs -P 8 -I{} gdbus call --session --timeout 60 --dest "$BUS" \
    --object-path "$GNOME_PATH" --method org.gnome.Shell.SearchProvider2.ActivateResult \
    "'C:\\\\Letters'" "[]" 0 >/dev/null 2>&1
  expect "after the flood" "(['C:\\\\Letters', 'C:\\\\Old\\\\Letters'],)" \
    "$(gnome GetInitialResultSet "['letters']")"
  [ "$(owner_pid)" = "$pid" ] || fail "Kavro did not survive a flood of failed launches"
  after=$(rss_kb "$pid")
  [ -n "$after" ] && ((after - before < 20000)) ||
    fail "the flood of failed launches grew the service from ${before} kB to ${after} kB"
  # At once, then at most one line for each quiet time of 5 s that the flood lasted.
  told=$(grep -c 'Cannot start' "$work/headless.err")
  most=$((2 + ($(date +%s) - started) / 5))
  ((told >= 1 && told <= most)) || fail "400 failed launches were told $told times (at most $most)"
  stop "$pid"
  ((failures)) && { echo "$failures check(s) failed"; exit 1; }
  exit 0
fi

expect "GetResultMetas" \
  "([{'description': <'$work/tree/Letters'>, 'gicon': <'folder'>, 'id': <'C:\\\\Letters'>, 'name': <'Letters'>}],)" \
  "$(gnome GetResultMetas "['C:\\\\Letters']")"
expect "ActivateResult" "()" "$(gnome ActivateResult "'C:\\\\Letters'" "['letters']" 0)"
wait_opened "$work/tree/Letters"
grep -q '^Entry1=C:\\\\Letters$' "$ini" ||
  fail "the opened folder is not history entry 1: $(grep Entry1 "$ini")"

case $(krunner Match lett) in
  *"('C:\\\\Old\\\\Letters', 'Letters', 'folder', "*) ;;
  *) fail "Match lett gave: $(krunner Match lett)" ;;
esac
expect "Run" "()" "$(krunner Run "'C:\\\\Old\\\\Letters'" "''")"
wait_opened "$work/tree/Old/Letters"
# The link of a name that is not UTF-8 carries its own byte.
case $(krunner Match caf) in
  *"'urls': <['file://$work/tree/caf%E9']>"*) ;;
  *) fail "Match caf gave: $(krunner Match caf)" ;;
esac

# A hostile caller's ids: none reaches a program or the history, each is refused in one line.
cp "$ini" "$work/ini-before"
opened_before=$(wc -l <"$work/opened")
refused_before=$(grep -c 'refused to open' "$work/desktop.err")
forged=("https://example.org/x" "file:///etc/shadow" "mailto:a@example.org" "/etc/passwd"
        "/usr/bin/xterm" "/etc" 'C:\..\..\etc' "--help" "-x" "%2Fetc" 'C:\Work')
expect "typed path out of the drive" "(@as [],)" "$(gnome GetInitialResultSet "['C:\\\\..\\\\..\\\\etc']")"
for id in "${forged[@]}"; do
  quoted="'${id//\\/\\\\}'"
  expect "ActivateResult $id" "()" "$(gnome ActivateResult "$quoted" "['x']" 0)"
  expect "Run $id" "()" "$(krunner Run "$quoted" "''")"
  expect "Run $id terminal" "()" "$(krunner Run "$quoted" "'terminal'")"
done
sleep 0.3
[ "$(wc -l <"$work/opened")" = "$opened_before" ] ||
  fail "a forged id was opened: $(tail -n +$((opened_before + 1)) "$work/opened" | head -3)"
[ -e "$work/launched" ] && fail "a forged id was launched: $(head -3 "$work/launched")"
cmp -s "$ini" "$work/ini-before" || fail "forged ids changed the History: $(grep Entry "$ini" | head -3)"
refused=$(($(grep -c 'refused to open' "$work/desktop.err") - refused_before))
expect "lines of refusal" "$((3 * ${#forged[@]}))" "$refused"
# A folder of the last answer still opens in a terminal, started in that folder.
expect "Run terminal" "()" "$(krunner Run "'C:\\\\Old\\\\Letters'" "'terminal'")"
for ((i = 0; i < 100; i++)); do [ -s "$work/launched" ] && break; sleep 0.05; done
expect "the terminal" "x-terminal-emulator $work/tree/Old/Letters|" "$(cat "$work/launched" 2>/dev/null)"

# KRunner itself: its runner manager loads the plugin file, matches, and runs a match.
if [ -n "$KRUNNER_CLIENT" ]; then
  if [ ! -x "$KRUNNER_CLIENT" ]; then
    fail "the KRunner client $KRUNNER_CLIENT was not built (libkf5runner-dev is missing?)"
  else
    got=$("$KRUNNER_CLIENT" --run 'C:\Work' lett work caf 2>&1)
    want="lett	C:\\Letters	Letters	$work/tree/Letters	file://$work/tree/Letters
lett	C:\\Old\\Letters	Letters	$work/tree/Old/Letters	file://$work/tree/Old/Letters
work	C:\\Work	Work	$work/tree/Work	file://$work/tree/Work
caf	%C%3A%5Ccaf%E9	caf?	$work/tree/caf?	file://$work/tree/caf%E9
run	C:\\Work"
    expect "KRunner's matches" "$want" "$got"
    wait_opened "$work/tree/Work"
    rm -f "$work/launched"
    expect "KRunner's terminal action" "run	C:\\Letters" \
      "$("$KRUNNER_CLIENT" --run 'C:\Letters' --action terminal letters 2>&1 | grep '^run')"
    for ((i = 0; i < 100; i++)); do [ -s "$work/launched" ] && break; sleep 0.05; done
    expect "KRunner's terminal" "x-terminal-emulator $work/tree/Letters|" "$(cat "$work/launched" 2>/dev/null)"
  fi
fi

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

stop "$pid"
if ((failures)); then
  echo "$failures check(s) failed"
  exit 1
fi
