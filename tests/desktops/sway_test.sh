#!/usr/bin/env bash
# Kavro on sway (headless, Wayland), one scenario per run:
#   second-start   another program has the focus; a second start of Kavro, launched with an
#                  xdg-activation token as a launcher does, gives Kavro's window the focus
#   late-bar       swaybar (the tray) starts after Kavro; the close box then sends the window
#                  to the tray, and the icon is in the bar
#   wayland-note   the first start says once on standard error that Wayland does not let the
#                  window positions be restored; a later start does not say it again
#   tray-menu      the tray menu, asked for by a right click on the icon (ContextMenu), opens
#                  as a small floating window and does not fill the workspace
# Usage: sway_test.sh KAVRO ACTIVATION_TOKEN SCENARIO
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=desktops.sh
source "$here/desktops.sh"
KAVRO=$1 token_tool=$2 scenario=$3
[ -x "$token_tool" ] || desk_fail "no activation token tool: $token_tool"

desk_start_session
# The window that the activation names takes the focus (sway's default only marks it urgent).
bar=("bar {" "  id tray" "  swaybar_command true" "  position bottom" "}")
desk_start_sway "focus_on_window_activation focus" "${bar[@]}"

# The window of the given process: its line from sway_windows.
window_of() { sway_windows | grep "^$1|" || true; }
has_window() { [ -n "$(window_of "$1")" ]; }
is_focused() { window_of "$1" | grep -q '|True|[^|]*|[^|]*$'; }
start_swaybar() {
    swaybar -b tray >"$desk_dir/swaybar.log" 2>&1 &
    desk_pids+=($!)
}
watcher_items() {
    gdbus call --session -d org.kde.StatusNotifierWatcher -o /StatusNotifierWatcher \
        -m org.freedesktop.DBus.Properties.Get org.kde.StatusNotifierWatcher \
        RegisteredStatusNotifierItems 2>/dev/null | grep -o "'[^']*'" | tr -d "'" || true
}
item_registered() { [ -n "$(watcher_items)" ]; }
tray_up() {
    gdbus introspect --session -d org.kde.StatusNotifierWatcher -o /StatusNotifierWatcher \
        >/dev/null 2>&1
}

case $scenario in
second-start)
    desk_settings
    desk_start_kavro "$KAVRO"
    kavro=$desk_kavro_pid
    desk_wait "Kavro's window" 30 has_window "$kavro"
    # Another program takes the focus: Kavro of another settings folder.
    XDG_CONFIG_HOME=$desk_dir/other desk_start_kavro "$KAVRO" other
    other=$desk_kavro_pid
    desk_wait "the other program's window to have the focus" 30 is_focused "$other"
    activation=$("$token_tool") || desk_fail "sway gave no activation token"
    XDG_ACTIVATION_TOKEN=$activation "$KAVRO" || desk_fail "the second start failed"
    desk_wait "Kavro's window to have the focus" 10 is_focused "$kavro"
    desk_shot sway-second-start
    ;;
late-bar)
    desk_settings StayInTray=1
    desk_start_kavro "$KAVRO"
    kavro=$desk_kavro_pid
    desk_wait "Kavro's window" 30 has_window "$kavro"
    start_swaybar
    desk_wait "swaybar's tray" 10 tray_up
    swaymsg "[pid=$kavro] kill" >/dev/null # the close box
    desk_wait "the window to go to the tray" 10 eval '! has_window "$kavro"'
    desk_wait "the icon in swaybar" 10 item_registered
    kill -0 "$kavro" 2>/dev/null || desk_fail "Kavro ended instead of going to the tray"
    desk_shot sway-late-bar
    ;;
tray-menu)
    desk_settings StayInTray=1
    start_swaybar
    desk_wait "swaybar's tray" 10 tray_up
    desk_start_kavro "$KAVRO"
    kavro=$desk_kavro_pid
    desk_wait "Kavro's window" 30 has_window "$kavro"
    swaymsg "[pid=$kavro] kill" >/dev/null
    desk_wait "the icon in swaybar" 10 item_registered
    desk_wait "the window to go to the tray" 10 eval '! has_window "$kavro"'
    item=$(watcher_items | head -n1)
    # What swaybar does on a right click on the icon at the bottom right of the output (the
    # answer is not awaited: it is not what this scenario is about).
    gdbus call --session -d "${item%%/*}" -o "/${item#*/}" -m org.kde.StatusNotifierItem.ContextMenu \
        1270 788 >/dev/null 2>&1 &
    desk_pids+=($!)
    desk_wait "the tray menu" 10 has_window "$kavro"
    menu=$(window_of "$kavro")
    desk_shot sway-tray-menu
    read -r floating width height <<<"${menu##*|}"
    [ "$floating" = True ] || desk_fail "the tray menu is tiled: $menu"
    ((width < 640 && height < 400)) || desk_fail "the tray menu fills the workspace: $menu"
    ;;
wayland-note)
    note='Kavro: on Wayland the desktop places the windows; their positions are not restored'
    for start in first later; do
        : >"$desk_dir/kavro.log"
        desk_start_kavro "$KAVRO"
        desk_wait "Kavro's window ($start start)" 30 has_window "$desk_kavro_pid"
        kill "$desk_kavro_pid"
        wait "$desk_kavro_pid" || true
        said=$(grep -cxF "$note" "$desk_dir/kavro.log" || true)
        want=$([ $start = first ] && echo 1 || echo 0)
        [ "$said" = "$want" ] || desk_fail "the $start start said the note $said times, not $want"
    done
    ;;
*)
    desk_fail "unknown scenario $scenario"
    ;;
esac
echo "PASS: sway $scenario"
