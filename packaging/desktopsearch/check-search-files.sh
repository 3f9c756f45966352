#!/usr/bin/env bash
# check-search-files.sh LABEL TOP PREFIX APP_ID: the desktop search's files in an installed tree
# (TOP is where PREFIX's files are now). They must parse, name the installed desktop entry, and
# name the bus name and object paths the program registers (read from its source).
set -u
label=$1 top=$2 prefix=$3 app_id=$4
source_header=$(dirname "$0")/../../src/desktopsearch/SearchBus.h
failures=0
fail() { echo "FAIL: $label: $*" >&2; failures=$((failures + 1)); }

constant() { sed -n "s/.*$1\\[\\] = \"\\([^\"]*\\)\";.*/\\1/p" "$source_header"; }
bus=$(constant kSearchBusName)
gnome_path=$(constant kGnomeProviderPath)
krunner_path=$(constant kKRunnerPath)
[ -n "$bus" ] && [ -n "$gnome_path" ] && [ -n "$krunner_path" ] ||
  fail "no bus name or object paths found in $source_header"

# The value of KEY in GROUP of an ini-style file; fails on a line that is neither a group, a
# key=value pair, a comment nor blank.
value() {
  awk -v group="[$2]" -v key="$3" '
    /^[ \t]*(#|$)/ { next }
    /^\[.*\]$/ { inside = ($0 == group); next }
    !/^[A-Za-z0-9-]+=/ { print "unparsable line: " $0 > "/dev/stderr"; bad = 1; exit }
    inside && index($0, key "=") == 1 { sub(/^[^=]*=/, ""); print; found = 1 }
    END { exit bad }' "$1"
}
expect() {  # FILE GROUP KEY WANT
  local got
  got=$(value "$1" "$2" "$3") || fail "$(basename "$1") does not parse"
  [ "$got" = "$4" ] || fail "$(basename "$1"): $3=$got, expected $4"
}

provider=$top/share/gnome-shell/search-providers/$app_id.search-provider.ini
plugin=$top/share/krunner/dbusplugins/$app_id.krunner.desktop
service=$top/share/dbus-1/services/$app_id.service
for file in "$provider" "$plugin" "$service"; do
  [ -f "$file" ] || { fail "${file#"$top"} is not installed"; exit 1; }
done

desktop_id=$(value "$provider" "Shell Search Provider" DesktopId)
[ -f "$top/share/applications/$desktop_id" ] || fail "DesktopId=$desktop_id is not installed"
expect "$provider" "Shell Search Provider" BusName "$bus"
expect "$provider" "Shell Search Provider" ObjectPath "$gnome_path"
expect "$provider" "Shell Search Provider" Version 2

expect "$plugin" "Desktop Entry" X-Plasma-API DBus
expect "$plugin" "Desktop Entry" X-Plasma-DBusRunner-Service "$bus"
expect "$plugin" "Desktop Entry" X-Plasma-DBusRunner-Path "$krunner_path"
expect "$plugin" "Desktop Entry" X-KDE-ServiceTypes Plasma/Runner

expect "$service" "D-BUS Service" Name "$bus"
expect "$service" "D-BUS Service" Exec "$prefix/bin/kavro --search-service"
[ -x "$top/bin/kavro" ] || fail "the service's kavro is not installed"
exit $((failures > 0))
