#!/usr/bin/env bash
# Kavro in Xfce's panel (tests/desktops/xfce-panel): the tray on a real notification area, as a
# StatusNotifier item (Kavro on the panel's session bus) and as an XEmbed icon (Kavro on no bus),
# driven with xdotool and checked with xprop / xwininfo and the panel's bus.
# Usage: xfce_panel_test.sh KAVRO SCENARIO
set -euo pipefail
# gdbus prints the labels' characters outside ASCII (the ellipsis of a shortened folder) only in a
# UTF-8 locale; a C locale would turn them into '?'.
export LC_ALL=C.UTF-8
KAVRO=$1
scenario=$2
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=xfce-panel
source "$here/xfce-panel"

# Qt reports the loss of the keyboard focus only after a pause (about 400 ms) in which a focus-in
# may still come; the test waits as long as a hand would take to reach the icon.
hand_pause() { sleep 1; }

expect_started() {
    e2e_wait "the window" 30 e2e_is_normal "$main"
    e2e_wait "the window to be active" 10 e2e_is_active "$main"
    e2e_expect_typing_in_search_edit
}

# Closed (Escape) into the tray: the item registers with the panel.
to_tray_item() {
    xdotool key Escape
    e2e_wait "the window to leave the screen" 10 e2e_is_state "$main" Withdrawn
    e2e_wait "Kavro's item in the panel" 10 xfce_has_item
    hand_pause
}

expect_restored() { # GONE-CHECK: the icon has left the tray
    e2e_wait "the window in the normal state" 10 e2e_is_normal "$main"
    e2e_wait "the icon to leave the panel" 10 "$1"
    e2e_wait "the window to be active" 10 e2e_is_active "$main"
    e2e_expect_typing_in_search_edit
}

item_service() { xfce_items | head -n1 | cut -d/ -f1; }

# --- XEmbed: Kavro on no session bus, its icon embedded in the panel's notification area.
start_kavro_without_bus() {
    DBUS_SESSION_BUS_ADDRESS=$(xfce_no_bus) e2e_start_kavro
}

to_tray_icon() {
    xdotool key Escape
    e2e_wait "the window to leave the screen" 10 e2e_is_state "$main" Withdrawn
    e2e_wait "Kavro's icon in the panel" 10 xfce_xembed_icon
    hand_pause
}

no_xembed_icon() { ! xfce_xembed_icon; }

# Started in the tray, the window is shown minimised and sent to the tray 400 ms later; the test
# waits until that has happened (nothing outside the program shows it) before a tray appears.
start_in_tray_done() { sleep 1; }

# Successive clicks alternate between two points further apart than a double click may move.
click_spot=4
point_on_icon() {
    local icon
    icon=$(xfce_xembed_icon) || e2e_fail "no icon in the panel to click"
    click_spot=$((click_spot == 4 ? 12 : 4))
    xdotool mousemove --window "$icon" "$click_spot" "$click_spot"
}
double_click_icon() {
    point_on_icon
    xdotool click --repeat 2 --delay 60 1
}
open_icon_menu() { # a right click as a hand makes it
    point_on_icon
    xdotool mousedown 3
    e2e_wait "Kavro's tray menu" 10 e2e_menu_open
    xdotool mouseup 3
}

# After the panel's menu of the item has been opened and closed (the panel never tells the
# program it closed), a click on the item and the menu's Activate still bring the window back.
scenario_menu_never_reported_closed() {
    xfce_start_session
    xfce_start_panel
    e2e_settings StayInTray=1 CloseFormAfter=0
    e2e_start_kavro
    expect_started
    to_tray_item
    xfce_open_item_menu
    xdotool key Escape
    e2e_wait "the panel's menu to close" 10 e2e_not xfce_menu_open
    xfce_click_item 1
    expect_restored xfce_no_item

    to_tray_item
    xfce_open_item_menu
    xfce_shot menu
    xdotool key a # _Activate
    expect_restored xfce_no_item
}

# Kavro starts in the tray before the panel: minimised meanwhile, it goes into the panel once the
# panel is there, back to the task bar when the panel goes away, and into the panel again when
# it is restarted.
scenario_panel_after_kavro() {
    xfce_start_session
    e2e_settings StayInTray=1 StartInTray=1 CloseFormAfter=0
    e2e_start_kavro
    e2e_wait "the window minimised for want of a tray" 20 e2e_is_state "$main" Iconic
    start_in_tray_done
    xfce_start_panel
    e2e_wait "the window to go into the panel" 10 e2e_is_state "$main" Withdrawn
    e2e_wait "Kavro's item in the panel" 10 xfce_has_item
    xfce_shot panel-after-kavro
    hand_pause
    xfce_click_item 1
    expect_restored xfce_no_item

    to_tray_item # a close now goes to the panel
    xfce_stop_panel
    e2e_wait "the window minimised once the panel has gone" 10 e2e_is_state "$main" Iconic
    xfce_start_panel # restarted
    e2e_wait "the window back in the panel" 10 e2e_is_state "$main" Withdrawn
    e2e_wait "Kavro's item in the restarted panel" 10 xfce_has_item
    hand_pause
    xfce_click_item 1
    expect_restored xfce_no_item
}

# What the panel shows for a label of the menu (dbusmenu): "__" is one '_', a single '_' marks
# the mnemonic and is not shown, and the marks that keep a path's folders in order (U+2066 to
# U+2069, which gdbus prints as \u2066 ...) take no room.
shown_label() { sed 's/\\u206[6-9]//g; s/__/\x01/g; s/_//g; s/\x01/_/g'; }

# The History submenu shows the folders exactly as written; a very long one shortened in the
# middle.
scenario_menu_texts() {
    xfce_start_session
    xfce_start_panel
    e2e_settings StayInTray=1 CloseFormAfter=0
    local long
    long=/tmp/start-$(printf 'x%.0s' {1..200})-end
    printf '[History]\nEntry1=/tmp/Letters_X\nEntry2=/tmp/A&B_c\nEntry3=%s\n' "$long" \
        >>"$XDG_CONFIG_HOME/Kavro/Kavro.ini"
    e2e_start_kavro
    expect_started
    to_tray_item
    local layout history labels
    layout=$(gdbus call --session --dest "$(item_service)" --object-path /MenuBar \
        --method com.canonical.dbusmenu.GetLayout -- 0 -1 '[]') ||
        e2e_fail "the item offers no menu"
    history=${layout#*\'_History\'}
    history=${history%%\'_PHistory\'*}
    labels=$(grep -o "'label': <'[^']*'>, 'visible': <true>" <<<"$history" |
        sed "s/^'label': <'//; s/'>, 'visible': <true>$//" | shown_label)
    local first second third
    first=$(sed -n 1p <<<"$labels")
    second=$(sed -n 2p <<<"$labels")
    third=$(sed -n 3p <<<"$labels")
    [ "$first" = /tmp/Letters_X ] || e2e_fail "the panel shows '$first' for /tmp/Letters_X"
    [ "$second" = '/tmp/A&B_c' ] || e2e_fail "the panel shows '$second' for /tmp/A&B_c"
    [[ $third == /tmp/start-x*…*x-end ]] && ((${#third} < 100)) ||
        e2e_fail "the long folder is shown as '$third'"
    xfce_open_item_menu
    xdotool key h # _History
    sleep 0.5
    xfce_shot menu-texts
    xdotool key Escape Escape
    e2e_wait "the panel's menu to close" 10 e2e_not xfce_menu_open
}

# A host that asks for the menu (ContextMenu) gets its answer at once, with the menu up.
scenario_context_menu_call() {
    xfce_start_session
    xfce_start_panel
    e2e_settings StayInTray=1 CloseFormAfter=0
    e2e_start_kavro
    expect_started
    to_tray_item
    gdbus call --session --timeout 3 --dest "$(item_service)" --object-path /StatusNotifierItem \
        --method org.kde.StatusNotifierItem.ContextMenu 200 20 >/dev/null ||
        e2e_fail "the ContextMenu call was not answered while the menu is up"
    e2e_wait "Kavro's menu" 10 e2e_menu_open
    xdotool key Escape
    e2e_wait "the menu to close" 10 e2e_not e2e_menu_open
    xfce_click_item 1
    expect_restored xfce_no_item
}

# A message box shown while the window is in the tray: the icon still opens its menu and brings
# the box forward, also after the box was minimised; once the box is answered the window is
# back.
scenario_box_while_in_tray() {
    xfce_start_session
    xfce_start_panel
    e2e_settings StayInTray=1 CloseFormAfter=0 UseExplorer=1 FileManager=/nonexistent/file-manager
    printf '[History]\nEntry1=/tmp\n' >>"$XDG_CONFIG_HOME/Kavro/Kavro.ini"
    start_kavro_without_bus
    expect_started
    to_tray_icon
    open_icon_menu
    xdotool key h Return # the first folder of the History submenu: its launch fails
    e2e_wait "the error box" 10 e2e_find_window '^Error$'
    local box
    box=$(e2e_find_window '^Error$')
    e2e_is_state "$main" Withdrawn || e2e_fail "the main window came back with the box"

    open_icon_menu # while the box is up
    xdotool key Escape
    e2e_wait "the menu to close" 10 e2e_not e2e_menu_open
    double_click_icon
    e2e_wait "the box to be active after a double click on the icon" 10 e2e_is_active "$box"

    xdotool windowminimize "$box"
    e2e_wait "the box minimised" 10 e2e_is_state "$box" Iconic
    hand_pause
    double_click_icon
    e2e_wait "the box back after a double click on the icon" 10 e2e_is_normal "$box"
    e2e_wait "the box to be active" 10 e2e_is_active "$box"
    xdotool key Return # OK
    expect_restored no_xembed_icon
}

# The Properties dialog opened from the panel's menu and minimised comes back with a click on the
# item; Cancel then shows the window.
scenario_properties_minimised() {
    xfce_start_session
    xfce_start_panel
    e2e_settings StayInTray=1 CloseFormAfter=0
    e2e_start_kavro
    expect_started
    to_tray_item
    xfce_open_item_menu
    xdotool key r # P_roperties
    e2e_wait "the Properties dialog" 10 e2e_find_window '^Kavro properties$'
    local prop
    prop=$(e2e_find_window '^Kavro properties$')
    e2e_wait "the Properties dialog to be active" 10 e2e_is_active "$prop"
    xdotool windowminimize "$prop"
    e2e_wait "the dialog minimised" 10 e2e_is_state "$prop" Iconic
    hand_pause
    xfce_click_item 1
    e2e_wait "the dialog back after a click on the item" 10 e2e_is_normal "$prop"
    e2e_wait "the dialog to be active" 10 e2e_is_active "$prop"
    e2e_is_state "$main" Withdrawn || e2e_fail "the main window came back while the dialog is open"
    xdotool key Escape # Cancel
    expect_restored xfce_no_item
}

# Started in the tray with no tray (minimised instead), then the panel appears: the window goes
# into the panel's XEmbed area, and a double click brings it back, every time.
scenario_xembed_late_double_click() {
    xfce_start_session
    e2e_settings StayInTray=1 StartInTray=1 CloseFormAfter=0
    start_kavro_without_bus
    e2e_wait "the window minimised for want of a tray" 20 e2e_is_state "$main" Iconic
    start_in_tray_done
    xfce_start_panel
    e2e_wait "the window to go into the panel" 10 e2e_is_state "$main" Withdrawn
    e2e_wait "Kavro's icon in the panel" 10 xfce_xembed_icon
    xfce_shot xembed-icon
    hand_pause
    double_click_icon
    expect_restored no_xembed_icon
    to_tray_icon
    double_click_icon
    expect_restored no_xembed_icon
}

case $scenario in
    menu-never-reported-closed) scenario_menu_never_reported_closed ;;
    panel-after-kavro) scenario_panel_after_kavro ;;
    menu-texts) scenario_menu_texts ;;
    context-menu-call) scenario_context_menu_call ;;
    box-while-in-tray) scenario_box_while_in_tray ;;
    properties-minimised) scenario_properties_minimised ;;
    xembed-late-double-click) scenario_xembed_late_double_click ;;
    *)
        echo "unknown scenario $scenario" >&2
        exit 2
        ;;
esac
echo "PASS: $scenario"
