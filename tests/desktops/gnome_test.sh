#!/usr/bin/env bash
# Kavro in GNOME Shell 43 (headless, Wayland), installed as the README says for one user
# (cmake --install --prefix ~/.local) with that prefix's share folder in the session's
# XDG_DATA_DIRS and its bin folder not on the shell's PATH. Typed into the overview, the search
# lists Kavro's rows; activating one opens the folder; "show in Kavro" (LaunchSearch), run twice
# with the window minimised in between, brings the window up shown and focused each time, as
# the shell's own window list says; so does a second start from the shell.
# Usage: gnome_test.sh BUILD_DIR CMAKE
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=desktops.sh
source "$here/desktops.sh"
build=$1 cmake=$2
app_id=io.github.kavro.Kavro
provider_id=$app_id.desktop

desk_start_session
prefix=$HOME/.local
"$cmake" --install "$build" --prefix "$prefix" >"$desk_dir/install.log" 2>&1 ||
    desk_fail "cmake --install failed"
# The session bus and the shell look for the service and provider files there.
kill "$desk_bus_pid"
export XDG_DATA_DIRS=$prefix/share:/usr/share PATH=/usr/bin:/bin
address=$(dbus-daemon --session --fork --print-address=1 --print-pid=3 \
    3>"$desk_dir/bus.pid" 2>"$desk_dir/bus.log" | head -n1) || desk_fail "the session bus did not start"
desk_bus_pid=$(cat "$desk_dir/bus.pid")
export DBUS_SESSION_BUS_ADDRESS=$address

tree=$desk_dir/tree
mkdir -p "$tree/Letters" "$tree/Old/Letters" "$tree/Work" "$desk_dir/data"
printf '#!/bin/sh\nprintf "%%s\\n" "$1" >>"%s/opened"\n' "$desk_dir" >"$desk_dir/fm"
chmod +x "$desk_dir/fm"
printf '[Drives]\nC=%s\n' "$tree" >"$XDG_CONFIG_HOME/Kavro/drives.ini"
desk_settings "DataPath=$desk_dir/data/" UseExplorer=1 "FileManager=$desk_dir/fm"
"$prefix/bin/kavro-cli" build --drive C="$tree" --index "$desk_dir/data/Kavro.dat" >/dev/null ||
    desk_fail "kavro-cli build failed"

desk_start_gnome

# The shell's search results for the terms, through its own search controller.
results='Main.overview._overview.controls._searchController._searchResults'
provider="$results._providers.find(p => p.id === '$provider_id')"
search() { # TERMS: shows the overview and types them into its search entry
    gnome_eval "Main.overview.show(); Main.overview.searchEntry.set_text('$1'); true" >/dev/null
}
rows() { # Kavro's rows as the overview shows them: "name description", separated by ";"
    gnome_eval "Object.values($provider.display._resultDisplays).filter(r => r.get_parent()).map(
        r => r.metaInfo.name + ' ' + r.metaInfo.description).sort().join(';')"
}
has_rows() { # EXPECTED; what was shown instead goes to rows.log
    local shown
    shown=$(rows 2>&1) || true
    [ "$shown" = "\"$1\"" ] || { echo "$shown" >"$desk_dir/rows.log" && false; }
}
shows_provider() { [ "$(gnome_eval "String(!!$provider)")" = '"true"' ]; }
kavro_pid() {
    gdbus call --session -d org.freedesktop.DBus -o /org/freedesktop/DBus \
        -m org.freedesktop.DBus.GetConnectionUnixProcessID "$app_id" | sed 's/.*uint32 \([0-9]*\).*/\1/'
}
window_state() { # "shown focused" when Kavro's window is both, as the shell sees it
    gnome_eval "(w => !w ? 'none' : (w.minimized ? 'minimised' : 'shown') +
        (global.display.focus_window === w ? ' focused' : ' unfocused'))($kavro_window)"
}
is_state() { # STATE; the state seen instead goes to state.log
    local state
    state=$(window_state 2>&1) || true
    [ "$state" = "\"$1\"" ] || { echo "$state" >"$desk_dir/state.log" && false; }
}
overview_closed() { [ "$(gnome_eval "String(Main.overview.visible || Main.overview.animationInProgress)")" = '"false"' ]; }
launch_search() { # as a click on Kavro's icon beside its rows: the shell passes the click's time
    gnome_eval "$provider.proxy.LaunchSearchAsync(['letters'],
        global.display.get_current_time_roundtrip()); Main.overview.hide(); true" >/dev/null
}
shot() {
    [ -n "${KAVRO_DESKTOP_SHOTS:-}" ] || return 0
    mkdir -p "$KAVRO_DESKTOP_SHOTS"
    gdbus call --session -d org.gnome.Shell.Screenshot -o /org/gnome/Shell/Screenshot \
        -m org.gnome.Shell.Screenshot.Screenshot false false "$KAVRO_DESKTOP_SHOTS/$1.png" \
        >/dev/null 2>&1 || true
}

desk_wait "Kavro's provider in the overview" 20 shows_provider
search letters
expected="Letters $tree/Letters;Letters $tree/Old/Letters"
desk_wait "Kavro's rows in the overview" 20 has_rows "$expected"
shot gnome-overview
gnome_eval "$provider.display._resultDisplays['C:\\\\\\\\Letters'].activate(); true" >/dev/null ||
    desk_fail "the row could not be activated"
opened() { grep -qxF "$1" "$desk_dir/opened" 2>/dev/null; }
desk_wait "the folder to open" 10 opened "$tree/Letters"
kavro_window="global.get_window_actors().map(a => a.meta_window).find(
    w => w.get_pid() === $(kavro_pid))"

# Another program has the focus: Kavro of another settings folder.
XDG_CONFIG_HOME=$desk_dir/other "$prefix/bin/kavro" >"$desk_dir/other.log" 2>&1 &
desk_pids+=($!)
other_window="global.get_window_actors().map(a => a.meta_window).find(w => w.get_pid() === $!)"
other_focused() { [ "$(gnome_eval "String(global.display.focus_window === $other_window)")" = '"true"' ]; }
desk_wait "the other program to have the focus" 20 other_focused

for round in first second; do
    search letters
    desk_wait "Kavro's rows ($round time)" 20 has_rows "$expected"
    launch_search
    desk_wait "Kavro's window shown and focused after LaunchSearch ($round time)" 15 \
        is_state "shown focused"
    desk_wait "the overview to close" 10 overview_closed
    shot "gnome-launch-search-$round"
    gnome_eval "$kavro_window.minimize(); true" >/dev/null
    desk_wait "the window to be minimised" 10 is_state "minimised unfocused"
done
# A second start from the shell (the dash, the application grid) passes on the shell's
# activation token.
gnome_eval "imports.gi.Shell.AppSystem.get_default().lookup_app('$app_id.desktop').launch(
    global.display.get_current_time_roundtrip(), -1, imports.gi.Shell.AppLaunchGpu.APP_PREF); true" \
    >/dev/null || desk_fail "the shell could not start Kavro"
desk_wait "Kavro's window shown and focused after a second start" 15 is_state "shown focused"
echo "PASS: GNOME Shell search and activation"
