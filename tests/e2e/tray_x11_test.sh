#!/usr/bin/env bash
# End-to-end tests of the tray under a real X session: Xvfb, openbox and trayer (an XEmbed
# notification area), driven with xdotool and checked with xprop / xwininfo.
# Usage: tray_x11_test.sh KAVRO SCENARIO
set -euo pipefail
KAVRO=$1
scenario=$2
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=x11session.sh
source "$here/x11session.sh"
require_tools Xvfb openbox trayer xdotool xprop xwininfo xmessage

e2e_to_tray() {
    xdotool key Escape
    e2e_wait "the window to leave the screen" 10 e2e_is_state "$main" Withdrawn
    e2e_wait "the tray icon" 10 e2e_tray_icon
    # Qt reports the loss of the keyboard focus only after a pause (about 400 ms) in which a
    # focus-in may still come; a popup menu opened before then is closed when it ends, and the
    # program's activation that follows brings the window back. Nothing outside the program shows
    # when that pause is over, so the test waits as long as a hand would take to reach the icon.
    sleep 1
}

# The window is up and Kavro has taken the keyboard (its own activation has been handled, so
# it cannot arrive after the window went to the tray and bring it back).
e2e_expect_started() {
    e2e_wait "the window" 30 e2e_is_normal "$main"
    e2e_wait "the window to be active" 10 e2e_is_active "$main"
    e2e_expect_typing_in_search_edit
}

e2e_expect_restored() {
    e2e_wait "the window in the normal state" 10 e2e_is_normal "$main"
    e2e_wait "the tray icon to go" 10 e2e_no_tray_icon
    e2e_wait "the window to be active" 10 e2e_is_active "$main"
    e2e_expect_typing_in_search_edit
}

# Closed while no notification area exists, the window is minimised (the fallback that keeps
# it reachable); once a tray exists the window goes there.
e2e_fallback_then_tray() {
    e2e_start_session
    e2e_settings StayInTray=1 CloseFormAfter=0
    e2e_start_kavro
    e2e_expect_started
    xdotool key Escape
    e2e_wait "the no-tray fallback to minimise the window" 10 e2e_is_state "$main" Iconic
    e2e_start_trayer
    e2e_wait "the window to go into the tray that appeared" 10 e2e_is_state "$main" Withdrawn
    e2e_wait "the tray icon" 10 e2e_tray_icon
    sleep 1 # as in e2e_to_tray
}

# Every way back from the tray then shows the window normally, with the keyboard in the
# search edit: the menu's Activate, a double click on the icon ...
scenario_restore_after_fallback() {
    e2e_fallback_then_tray
    e2e_open_tray_menu
    xdotool key a # &Activate
    e2e_expect_restored

    e2e_to_tray
    e2e_click_icon 1 2 # double click
    e2e_expect_restored
}

# ... and Cancel in the Properties dialog opened from the tray.
scenario_cancel_after_fallback() {
    e2e_fallback_then_tray
    e2e_open_properties_from_tray
    xdotool key Escape # Cancel
    e2e_expect_restored
}

e2e_open_properties_from_tray() {
    e2e_open_tray_menu
    xdotool key r # P&roperties
    e2e_wait "the Properties dialog" 10 e2e_find_window '^Kavro properties$'
    prop=$(e2e_find_window '^Kavro properties$')
    e2e_wait "the Properties dialog to be active" 10 e2e_is_active "$prop"
}

# Properties opened from the tray: the icon stays alive while the dialog is up. A double click
# brings the dialog back in front of other windows and leaves the main window hidden; a right
# click opens the tray menu. Cancel then shows the main window.
scenario_properties_from_tray() {
    e2e_start_session
    e2e_start_trayer
    e2e_settings StayInTray=1 CloseFormAfter=0
    e2e_start_kavro
    e2e_expect_started
    e2e_to_tray

    e2e_open_properties_from_tray

    xmessage -geometry 700x500+0+0 "a window in front of the dialog" &
    e2e_pids+=($!)
    e2e_wait "the covering window" 10 e2e_find_window '^xmessage$'
    local cover
    cover=$(e2e_find_window '^xmessage$')
    xdotool windowactivate "$cover"
    e2e_wait "the covering window above the dialog" 10 e2e_is_above "$cover" "$prop"

    e2e_click_icon 1 2
    e2e_wait "the dialog in front after a double click on the icon" 10 e2e_is_above "$prop" "$cover"
    e2e_wait "the dialog to be active" 10 e2e_is_active "$prop"
    e2e_is_state "$main" Withdrawn || e2e_fail "the main window came back while the dialog is open"

    e2e_open_tray_menu # while the dialog is open
    xdotool key Escape
    e2e_wait "the menu to close" 10 e2e_not e2e_menu_open

    xdotool windowactivate "$prop"
    e2e_wait "the dialog to be active" 10 e2e_is_active "$prop"
    xdotool key Escape # Cancel
    e2e_expect_restored
}

# With an empty history and no P slot filled, the History and PHistory buttons open nothing
# that could take the keyboard: typing still reaches the search edit.
scenario_empty_history_menus() {
    e2e_start_session
    e2e_settings CloseFormAfter=0
    e2e_start_kavro
    e2e_expect_started
    xdotool key alt+h # &History
    e2e_expect_typing_in_search_edit
    xdotool key alt+p # &PHistory
    e2e_expect_typing_in_search_edit
}


case $scenario in
    restore-after-fallback) scenario_restore_after_fallback ;;
    cancel-after-fallback) scenario_cancel_after_fallback ;;
    properties-from-tray) scenario_properties_from_tray ;;
    empty-history-menus) scenario_empty_history_menus ;;
    *)
        echo "unknown scenario $scenario" >&2
        exit 2
        ;;
esac
echo "PASS: $scenario"
