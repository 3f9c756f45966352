#!/usr/bin/env bash
# End-to-end test of the tray on a StatusNotifierItem host: a private session bus
# (dbus-run-session) with kavro_sni_host as the StatusNotifierWatcher, and Kavro's window on
# Xvfb with openbox. The item must offer the tray menu over dbusmenu, and the host's single
# activation as well as the menu's "Activate" must bring the window back normally.
# Usage: tray_sni_test.sh KAVRO KAVRO_SNI_HOST
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=x11session.sh
source "$here/x11session.sh"
require_tools Xvfb openbox xdotool xprop xwininfo dbus-run-session
if [ "${1:-}" != --in-session ]; then
    exec dbus-run-session -- bash "$0" --in-session "$@"
fi
KAVRO=$2
host=$3

e2e_start_session
host_log=$e2e_dir/sni.log
"$host" watch "$host_log" &
e2e_pids+=($!)
e2e_wait "the StatusNotifierWatcher" 10 grep -qx READY "$host_log"

items() { grep -c '^ITEM ' "$host_log" || true; }
item_registered() { (($(items) >= $1)); }
item_gone() { ! "$host" menu "$item" >/dev/null 2>&1; }

e2e_expect_restored_sni() {
    e2e_wait "the window in the normal state" 10 e2e_is_normal "$main"
    e2e_wait "the item to leave the tray" 10 item_gone
    e2e_wait "the window to be active" 10 e2e_is_active "$main"
    e2e_expect_typing_in_search_edit
}

e2e_settings StayInTray=1 CloseFormAfter=0
e2e_start_kavro
e2e_wait "the window" 30 e2e_is_normal "$main"
e2e_wait "the window to be active" 10 e2e_is_active "$main"
e2e_expect_typing_in_search_edit # Kavro's own activation has been handled

xdotool key Escape
e2e_wait "the window to leave the screen" 10 e2e_is_state "$main" Withdrawn
e2e_wait "the item to register with the watcher" 10 item_registered 1
item=$(sed -n 's/^ITEM //p' "$host_log" | tail -n1)

menu=$("$host" menu "$item") || e2e_fail "the item offers no tray menu"
expected="P_roperties
_History
_PHistory
_Activate
-
E_xit"
[ "$(sed 1d <<<"$menu")" = "$expected" ] ||
    e2e_fail "the tray menu's layout is not the five items:"$'\n'"$menu"

"$host" activate "$item" # a left click on the icon
e2e_expect_restored_sni

xdotool key Escape
e2e_wait "the item to register again" 10 item_registered 2
item=$(sed -n 's/^ITEM //p' "$host_log" | tail -n1)
"$host" click "$item" _Activate
e2e_expect_restored_sni

echo "PASS: status notifier item"
