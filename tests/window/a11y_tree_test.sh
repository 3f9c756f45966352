#!/usr/bin/env bash
# The main window and the Properties dialog as a screen reader sees them: Kavro on an X desktop
# of its own with the accessibility bus of a private session bus (at-spi2-core), read through
# AT-SPI by a11y_walk.py.
# Usage: a11y_tree_test.sh KAVRO KAVRO_CLI [dump]
set -euo pipefail
kavro=$1
cli=$2
mode=${3:-check}
here=$(cd "$(dirname "$0")" && pwd)
support=$here/../support
walk=$here/a11y_walk.py

# The session bus of our own, once; the accessibility bus comes up on it when first asked for.
if [ -z "${KAVRO_A11Y_BUS:-}" ]; then
  command -v dbus-run-session >/dev/null || { echo "dbus-run-session is missing (dbus-daemon)" >&2; exit 1; }
  KAVRO_A11Y_BUS=1 exec dbus-run-session -- "$0" "$@"
fi
[ -x /usr/libexec/at-spi-bus-launcher ] ||
  { echo "at-spi-bus-launcher is missing: install at-spi2-core" >&2; exit 1; }
/usr/bin/python3 -c 'import gi; gi.require_version("Atspi", "2.0"); from gi.repository import Atspi' ||
  { echo "AT-SPI for Python is missing: install python3-gi and gir1.2-atspi-2.0" >&2; exit 1; }

# shellcheck source=../support/x11-desktop
source "$support/x11-desktop"
work=$(mktemp -d)
kavro_pid=
cleanup() {
  if [ -n "$kavro_pid" ]; then kill "$kavro_pid" 2>/dev/null && wait "$kavro_pid" 2>/dev/null || true; fi
  x11_desktop_stop
  rm -rf "$work"
}
trap cleanup EXIT
export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config XDG_DATA_HOME=$work/home/.local/share
export XDG_RUNTIME_DIR=$work/run LC_ALL=C.UTF-8
mkdir -p "$XDG_CONFIG_HOME/Kavro" "$XDG_DATA_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
mkdir -p "$work/tree/alpha/beta" "$work/tree/gamma"
mkdir -p "$work/drive-d"
printf '[Drives]\nC=%s\nD=%s\n' "$work/tree" "$work/drive-d" >"$XDG_CONFIG_HOME/Kavro/drives.ini"
printf '%s\n' '[General]' Drives=C StayInTray=0 >"$XDG_CONFIG_HOME/Kavro/Kavro.ini"
"$cli" build >/dev/null 2>&1

x11_desktop_start "$work" || { echo "the X desktop did not come up" >&2; exit 1; }
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
"$kavro" >"$work/kavro.log" 2>&1 &
kavro_pid=$!
main_window() { xdotool search --onlyvisible --name '^ Kavro v' 2>/dev/null | head -n1; }
x11_desktop_wait "Kavro's window" 30 main_window || { cat "$work/kavro.log" >&2; exit 1; }
main=$(main_window)
xdotool windowactivate --sync "$main"
# A search, so the result list is in view.
xdotool type --delay 20 a
xdotool key Return
x11_desktop_wait "the result list" 10 /usr/bin/python3 "$walk" count "Folders found"

fail=0
if [ "$mode" = dump ]; then /usr/bin/python3 "$walk" dump; fi
/usr/bin/python3 "$walk" check || fail=1
/usr/bin/python3 "$walk" press "Properties"
prop_window() { xdotool search --onlyvisible --name '^Kavro properties$' 2>/dev/null | head -n1; }
x11_desktop_wait "the Properties dialog" 10 prop_window || { cat "$work/kavro.log" >&2; exit 1; }
if [ "$mode" = dump ]; then /usr/bin/python3 "$walk" dump; fi
/usr/bin/python3 "$walk" check || fail=1
# The drive lists' press action moves the chosen drive, as Enter does: the dialog opens with the
# keyboard in the list of available drives, its first drive current.
before=$(/usr/bin/python3 "$walk" count "Selected drives")
/usr/bin/python3 "$walk" press "Available drives"
moved() { [ "$(/usr/bin/python3 "$walk" count "Selected drives")" -gt "$before" ]; }
x11_desktop_wait "the drive to move" 10 moved || { echo "the list's press action moved no drive" >&2; fail=1; }
exit $fail
