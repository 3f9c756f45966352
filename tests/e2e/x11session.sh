# Sourced by the end-to-end tests: the tests' X desktop (tests/support/x11-desktop: Xvfb,
# openbox, optionally trayer) with a home of its own, and helpers that wait for window-system
# conditions instead of sleeping. A missing tool skips the test (require_tools, exit code 77).

# shellcheck source=../support/x11-desktop
source "$(cd "$(dirname "${BASH_SOURCE[0]}")/../support" && pwd)/x11-desktop"

e2e_pids=()
e2e_cleanup() {
    local pid
    for pid in "${e2e_pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    for pid in "${e2e_pids[@]}"; do wait "$pid" 2>/dev/null || true; done
    x11_desktop_stop
    [ -n "${e2e_dir:-}" ] && rm -rf "$e2e_dir"
}

e2e_fail() {
    echo "FAIL: $*" >&2
    xprop -root _NET_ACTIVE_WINDOW _NET_CLIENT_LIST_STACKING >&2 2>/dev/null || true
    if [ -n "${KAVRO_E2E_DEBUG:-}" ]; then
        xwininfo -root -tree >&2 2>/dev/null
        [ -n "${e2e_kavro_pid:-}" ] && command -v gdb >/dev/null &&
            gdb -p "$e2e_kavro_pid" -batch -ex "thread apply all bt 30" >&2 2>/dev/null
    fi
    if [ -n "${KAVRO_E2E_SHOTS:-}" ] && command -v import >/dev/null 2>&1; then
        import -window root "$KAVRO_E2E_SHOTS/fail-$(date +%s%N).png" 2>/dev/null || true
    fi
    local log
    for log in "$e2e_dir"/*.log; do
        [ -s "$log" ] && sed "s/^/  $(basename "$log" .log): /" "$log" >&2
    done
    [ -n "$x11_desktop_wm_pid" ] && ! kill -0 "$x11_desktop_wm_pid" 2>/dev/null &&
        echo "  openbox has ended" >&2
    exit 1
}

# e2e_wait DESCRIPTION SECONDS COMMAND...: polls COMMAND until it succeeds, fails the test after
# SECONDS.
e2e_wait() {
    x11_desktop_wait "$@" || e2e_fail "timed out waiting for: $1"
}

# Starts the X desktop; HOME and the XDG folders point into a temporary folder, which also holds
# the logs.
e2e_start_session() {
    e2e_dir=$(mktemp -d)
    trap e2e_cleanup EXIT
    export HOME=$e2e_dir/home XDG_CONFIG_HOME=$e2e_dir/home/.config
    export XDG_DATA_HOME=$e2e_dir/home/.local/share XDG_RUNTIME_DIR=$e2e_dir/run
    mkdir -p "$XDG_CONFIG_HOME/Kavro" "$XDG_DATA_HOME" "$XDG_RUNTIME_DIR"
    chmod 700 "$XDG_RUNTIME_DIR"
    unset KAVRO_TRAY_MODE
    x11_desktop_start "$e2e_dir" || e2e_fail "the X desktop did not come up"
}

# An XEmbed notification area in the top right corner.
e2e_start_trayer() {
    x11_desktop_start_tray || e2e_fail "the tray did not come up"
}

# Writes the [General] values given as NAME=VALUE arguments into Kavro's settings file.
e2e_settings() {
    { echo "[General]"; printf '%s\n' "$@"; } >"$XDG_CONFIG_HOME/Kavro/Kavro.ini"
}

e2e_start_kavro() {
    "$KAVRO" >"$e2e_dir/kavro.log" 2>&1 &
    e2e_kavro_pid=$!
    e2e_pids+=($!)
    e2e_wait "Kavro's main window" 30 e2e_find_main
    main=$(e2e_find_main)
}

e2e_find_main() {
    local w
    w=$(xdotool search --name '^ Kavro v' 2>/dev/null | head -n1)
    [ -n "$w" ] && echo "$w"
}

e2e_find_window() { # NAME-REGEX: a viewable window of that name
    local w
    w=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n1)
    [ -n "$w" ] && echo "$w"
}

# The window that has the keyboard is named so (keys sent before a new box has it go elsewhere).
e2e_active_window() { # NAME-REGEX
    xdotool getactivewindow getwindowname 2>/dev/null | grep -qE "$1"
}

# WM_STATE as the window manager set it: Normal, Iconic or Withdrawn (no property).
e2e_wm_state() {
    local s
    s=$(xprop -id "$1" WM_STATE 2>/dev/null | sed -n 's/.*window state: //p')
    echo "${s:-Withdrawn}"
}

e2e_is_state() { [ "$(e2e_wm_state "$1")" = "$2" ]; }

# Shown in the normal state: WM_STATE Normal and not _NET_WM_STATE_HIDDEN.
e2e_is_normal() {
    e2e_is_state "$1" Normal && ! xprop -id "$1" _NET_WM_STATE 2>/dev/null | grep -q HIDDEN
}

e2e_is_active() {
    local active
    active=$(xprop -root _NET_ACTIVE_WINDOW 2>/dev/null | sed -n 's/.*# //p')
    [ -n "$active" ] && (("$active" == "$1"))
}

# e2e_is_above A B: the window manager stacks client A above client B.
e2e_is_above() {
    local list i a=-1 b=-1
    read -r -a list <<<"$(xprop -root _NET_CLIENT_LIST_STACKING 2>/dev/null | sed 's/.*# //; s/,//g')"
    for i in "${!list[@]}"; do
        ((list[i] == $1)) && a=$i
        ((list[i] == $2)) && b=$i
    done
    ((a >= 0 && b >= 0 && a > b))
}

# Kavro's icon embedded in the tray, when it is shown.
e2e_tray_icon() {
    local panel icon
    panel=$(x11_desktop_tray_panel) || return 1
    icon=$(xwininfo -tree -id "$panel" 2>/dev/null | sed -n 's/^ *\(0x[0-9a-f]*\) .*("kavro" "Kavro").*/\1/p' | head -n1)
    [ -n "$icon" ] && xwininfo -id "$icon" 2>/dev/null | grep -q IsViewable && echo "$icon"
}

e2e_no_tray_icon() { ! e2e_tray_icon; }

# Successive clicks on the icon alternate between two points further apart than a double
# click may move: the test runs faster than a hand, and two right clicks within the double-click
# time at one point would reach Qt as a double click, which opens no menu.
e2e_click_spot=5
e2e_point_on_icon() {
    icon=$(e2e_tray_icon) || e2e_fail "no tray icon to click"
    e2e_click_spot=$((e2e_click_spot == 5 ? 16 : 5))
    [ -n "${KAVRO_E2E_DEBUG:-}" ] && echo "click on icon $icon at $e2e_click_spot" >&2
    xdotool mousemove --window "$icon" "$e2e_click_spot" "$e2e_click_spot"
}

e2e_click_icon() { # BUTTON [REPEAT]
    local icon
    e2e_point_on_icon
    xdotool click --repeat "${2:-1}" --delay 60 "$1"
}

# A right click as a hand makes it: the menu opens on the press, the release follows once it is
# up.
e2e_open_tray_menu() {
    local icon
    e2e_point_on_icon
    xdotool mousedown 3
    e2e_wait "the tray menu" 10 e2e_menu_open
    xdotool mouseup 3
}

# A popup menu of Kavro's is open: a viewable override-redirect top-level window of the program,
# taller than the icon's one-line tooltip.
e2e_menu_open() {
    local w info
    for w in $(xwininfo -root -children 2>/dev/null | sed -n 's/^ *\(0x[0-9a-f]*\) .*("kavro" "Kavro").*/\1/p'); do
        info=$(xwininfo -id "$w" 2>/dev/null) || continue
        grep -q 'Map State: IsViewable' <<<"$info" &&
            grep -q 'Override Redirect State: yes' <<<"$info" &&
            (($(sed -n 's/ *Height: //p' <<<"$info") > 50)) && return 0
    done
    return 1
}

# The keyboard reaches the search edit: typed text followed by Enter starts a search, which
# asks to create the missing index (an empty edit would warn instead). The box is then
# cancelled and the session end it reports is acknowledged.
e2e_expect_typing_in_search_edit() {
    xdotool type --delay 20 zz
    xdotool key Return
    e2e_wait "typed text to reach the search edit (the index question)" 10 \
        e2e_active_window '^Confirm$'
    xdotool key Escape
    e2e_wait "the session-end notice" 10 e2e_active_window '^Information$'
    xdotool key Return
    e2e_wait "the notice to close" 10 e2e_no_window '^Information$'
}

e2e_no_window() { ! e2e_find_window "$1"; }

e2e_not() { ! "$@"; }
