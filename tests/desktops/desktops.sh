# Sourced by the desktop tests: a home of its own, a private session bus, and the real desktops
# run headless (sway, GNOME Shell), with helpers that wait for conditions instead of sleeping.
# A desktop that cannot start fails the test: none of them is optional.
# KAVRO_DESKTOP_SHOTS=FOLDER keeps a screenshot of each step that takes one.

desk_pids=()
desk_cleanup() {
    local pid
    for ((i = ${#desk_pids[@]} - 1; i >= 0; i--)); do kill "${desk_pids[i]}" 2>/dev/null || true; done
    for pid in "${desk_pids[@]}"; do wait "$pid" 2>/dev/null || true; done
    [ -n "${desk_bus_pid:-}" ] && kill "$desk_bus_pid" 2>/dev/null
    [ -n "${desk_dir:-}" ] && rm -rf "$desk_dir"
}

desk_fail() {
    echo "FAIL: $*" >&2
    local log
    for log in "${desk_dir:-/nonexistent}"/*.log; do
        [ -s "$log" ] && tail -n 40 "$log" | sed "s/^/  $(basename "$log" .log): /" >&2
    done
    exit 1
}

# desk_wait DESCRIPTION SECONDS COMMAND...: polls COMMAND until it succeeds; fails after SECONDS.
desk_wait() {
    local what=$1 seconds=$2
    shift 2
    local end=$((SECONDS + seconds))
    until "$@"; do
        ((SECONDS < end)) || desk_fail "timed out waiting for: $what"
        sleep 0.2
    done
}

desk_require() {
    local tool
    for tool in "$@"; do
        command -v "$tool" >/dev/null || desk_fail "$tool is not installed (script/bootstrap --test)"
    done
}

# A temporary home (HOME, the XDG folders, a runtime folder) and a private session bus in it.
desk_start_session() {
    desk_require dbus-daemon gdbus
    desk_dir=$(mktemp -d)
    chmod 755 "$desk_dir"  # a compositor run as another user (see desk_start_sway) reads its part
    trap desk_cleanup EXIT
    trap 'exit 1' TERM INT  # a test ended from outside (a timeout) still stops its desktop
    export HOME=$desk_dir/home XDG_CONFIG_HOME=$desk_dir/home/.config
    export XDG_DATA_HOME=$desk_dir/home/.local/share XDG_RUNTIME_DIR=$desk_dir/run
    mkdir -p "$XDG_CONFIG_HOME/Kavro" "$XDG_DATA_HOME" "$XDG_RUNTIME_DIR"
    chmod 700 "$XDG_RUNTIME_DIR"
    unset KAVRO_TRAY_MODE DESKTOP_STARTUP_ID XDG_ACTIVATION_TOKEN DISPLAY WAYLAND_DISPLAY
    local address
    address=$(dbus-daemon --session --fork --print-address=1 --print-pid=3 \
        3>"$desk_dir/bus.pid" 2>"$desk_dir/bus.log" | head -n1) ||
        desk_fail "the session bus did not start"
    desk_bus_pid=$(cat "$desk_dir/bus.pid")
    export DBUS_SESSION_BUS_ADDRESS=$address
}

# desk_start_sway [CONFIG-LINE...]: sway on a headless output, its Wayland socket in
# WAYLAND_DISPLAY (an absolute path) and its IPC socket in SWAYSOCK.
desk_start_sway() {
    desk_require sway swaymsg grim
    local run=$desk_dir/sway
    mkdir -p "$run"
    printf '%s\n' "output HEADLESS-1 resolution 1280x800 position 0 0" "$@" >"$run/config"
    [ "$(id -u)" -eq 0 ] && chown -R nobody "$run"
    chmod 700 "$run"
    # As this user, or as nobody when this is root: sway refuses to run as root.
    local as_user=()
    [ "$(id -u)" -eq 0 ] && as_user=(setpriv --reuid=nobody --regid=nogroup --clear-groups --)
    "${as_user[@]}" env HOME="$run" XDG_RUNTIME_DIR="$run" WLR_BACKENDS=headless \
        WLR_LIBINPUT_NO_DEVICES=1 WLR_RENDERER=pixman WAYLAND_DISPLAY= \
        sway -c "$run/config" >"$desk_dir/sway.log" 2>&1 &
    desk_pids+=($!)
    desk_wait "sway's sockets" 20 eval 'compgen -G "$run/sway-ipc.*" >/dev/null && [ -S "$run/wayland-1" ]'
    export SWAYSOCK WAYLAND_DISPLAY=$run/wayland-1 QT_QPA_PLATFORM=wayland
    SWAYSOCK=$(compgen -G "$run/sway-ipc.*")
    desk_wait "sway to answer" 10 eval 'swaymsg -t get_version >/dev/null 2>&1'
}

# The windows sway shows, one per line: "pid|app_id|title|focused|urgent|floating width height".
sway_windows() {
    swaymsg -t get_tree -r | python3 -c '
import json, sys
def walk(n, floating=False):
    if n.get("pid") and n.get("type") in ("con", "floating_con"):
        r = n["rect"]
        print("%d|%s|%s|%s|%s|%s %d %d" % (n["pid"], n.get("app_id"), n.get("name"),
              n["focused"], n.get("urgent"), n["type"] == "floating_con", r["width"], r["height"]))
    for c in n.get("nodes", []) + n.get("floating_nodes", []):
        walk(c)
walk(json.load(sys.stdin))'
}

# desk_shot NAME: a screenshot of the whole output, kept when KAVRO_DESKTOP_SHOTS is set.
desk_shot() {
    [ -n "${KAVRO_DESKTOP_SHOTS:-}" ] || return 0
    mkdir -p "$KAVRO_DESKTOP_SHOTS"
    grim "$KAVRO_DESKTOP_SHOTS/$1.png" 2>>"$desk_dir/grim.log" || true
}

# Writes the [General] values given as NAME=VALUE arguments into Kavro's settings file.
desk_settings() {
    { echo "[General]"; printf '%s\n' "$@"; } >"$XDG_CONFIG_HOME/Kavro/Kavro.ini"
}

# desk_start_kavro KAVRO [LOG]: starts Kavro in the background; its pid in desk_kavro_pid.
desk_start_kavro() {
    "$1" >>"$desk_dir/${2:-kavro}.log" 2>&1 &
    desk_kavro_pid=$!
    desk_pids+=($!)
}

# desk_start_gnome: GNOME Shell headless on Wayland (a 1280x1024 virtual monitor) on the
# session bus, with a private system bus of its own; --unsafe-mode lets org.gnome.Shell.Eval
# drive it. Its Wayland socket in WAYLAND_DISPLAY. XDG_DATA_DIRS is passed on as it is set.
desk_start_gnome() {
    desk_require gnome-shell dbus-daemon
    cat >"$desk_dir/system-bus.conf" <<CONF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>system</type>
  <listen>unix:path=$desk_dir/system_bus</listen>
  <auth>EXTERNAL</auth>
  <policy context="default"><allow send_destination="*" eavesdrop="true"/><allow eavesdrop="true"/><allow own="*"/></policy>
</busconfig>
CONF
    dbus-daemon --config-file="$desk_dir/system-bus.conf" --nofork >"$desk_dir/system-bus.log" 2>&1 &
    desk_pids+=($!)
    desk_wait "the system bus" 10 test -S "$desk_dir/system_bus"
    DBUS_SYSTEM_BUS_ADDRESS=unix:path=$desk_dir/system_bus WAYLAND_DISPLAY= \
        gnome-shell --headless --wayland --virtual-monitor 1280x1024 --unsafe-mode \
        >"$desk_dir/gnome-shell.log" 2>&1 &
    desk_pids+=($!)
    desk_gnome_pid=$!
    desk_wait "GNOME Shell to answer" 60 eval 'gnome_eval "true" >/dev/null 2>&1'
    export WAYLAND_DISPLAY=$XDG_RUNTIME_DIR/wayland-0 XDG_SESSION_TYPE=wayland
    export XDG_CURRENT_DESKTOP=GNOME
    desk_wait "GNOME Shell's Wayland socket" 10 test -S "$WAYLAND_DISPLAY"
    # What the session manager tells the bus, for the programs the bus starts.
    gdbus call --session -d org.freedesktop.DBus -o /org/freedesktop/DBus \
        -m org.freedesktop.DBus.UpdateActivationEnvironment \
        "{'WAYLAND_DISPLAY': '$WAYLAND_DISPLAY', 'XDG_SESSION_TYPE': 'wayland',
          'XDG_CURRENT_DESKTOP': 'GNOME'}" >/dev/null ||
        desk_fail "the session bus took no activation environment"
}

# gnome_eval JS: runs JS in GNOME Shell and prints its value (JSON); fails when it throws.
gnome_eval() {
    local reply
    reply=$(gdbus call --session --timeout 20 -d org.gnome.Shell -o /org/gnome/Shell \
        -m org.gnome.Shell.Eval "$1") || return 1
    case $reply in
    "(true, "*) reply=${reply#(true, \'}; printf '%s\n' "${reply%\')}" ;;
    *) echo "$reply" >&2; return 1 ;;
    esac
}
