#!/usr/bin/env bash
# check-install.sh BUILD_DIR CMAKE CPACK APP_ID VERSION PROGRAM...
#
# Installs the build tree into scratch folders (under /usr through DESTDIR, and straight into a
# home-style ~/.local prefix), builds the Debian package, checks it with lintian and unpacks it
# into a scratch root. In each tree it checks that the files the desktop entry, the
# AppStream metainfo and the refresh service name are where they say.
# PROGRAM is the built file of each program, or "missing:NAME" for a target this build lacks;
# either a missing target or an unbuilt program makes the check exit 77 (skipped).
set -euo pipefail

build_dir=$1 cmake=$2 cpack=$3 app_id=$4 version=$5
shift 5
for program in "$@"; do
  case $program in
    missing:*) echo "skipped: the target ${program#missing:} is not part of this build"; exit 77 ;;
  esac
  if [ ! -x "$program" ]; then
    echo "skipped: $program is not built yet"
    exit 77
  fi
done

scratch=$(mktemp -d)
# Every install writes build/install_manifest.txt, the list a user uninstalls by; keep the user's
# own list, not one of these scratch installs.
manifest=$build_dir/install_manifest.txt
if [ -f "$manifest" ]; then cp -p "$manifest" "$scratch/manifest.saved"; fi
restore() {
  if [ -f "$scratch/manifest.saved" ]; then
    cp -p "$scratch/manifest.saved" "$manifest"
  else
    rm -f "$manifest"
  fi
  rm -rf "$scratch"
}
trap restore EXIT
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# The value of KEY in a desktop entry's main group.
desktop_value() {
  awk -F= -v key="$2" '
    /^\[/ { main = ($0 == "[Desktop Entry]") }
    main && $1 == key { sub(/^[^=]*=/, ""); print; exit }' "$1"
}

# The text of the first element NAME (with optional attributes) in an XML file.
xml_value() {
  sed -n "s:.*<$2\\( [^>]*\\)\\?>\\([^<]*\\)</$2>.*:\\2:p" "$1" | head -n 1
}

# WIDTHxHEIGHT from a PNG's header.
png_size() {
  od -An -tu1 -j16 -N8 "$1" |
    awk '{ printf "%dx%d", $1 * 16777216 + $2 * 65536 + $3 * 256 + $4,
                           $5 * 16777216 + $6 * 65536 + $7 * 256 + $8 }'
}

# check_tree LABEL ROOT PREFIX: the installed files below ROOT, as seen from PREFIX once installed.
check_tree() {
  local label=$1 root=$2 prefix=$3
  local top=$root$prefix
  local desktop=$top/share/applications/$app_id.desktop
  local metainfo=$top/share/metainfo/$app_id.metainfo.xml
  if [ ! -f "$desktop" ]; then
    fail "$label: no desktop entry $prefix/share/applications/$app_id.desktop"
    return
  fi

  # The entry names the program by its absolute path: the desktop need not have the prefix's
  # bin folder on its PATH (GNOME Shell then drops the search provider that names the entry).
  local key program
  for key in Exec TryExec; do
    program=$(desktop_value "$desktop" "$key" | awk '{ print $1 }')
    if [ -z "$program" ]; then
      fail "$label: the desktop entry has no $key"
    elif [ "$program" != "$prefix/bin/kavro" ]; then
      fail "$label: $key=$program, expected $prefix/bin/kavro"
    elif [ ! -x "$top/bin/kavro" ]; then
      fail "$label: $key=$program is not an executable in $prefix/bin"
    fi
  done
  if command -v desktop-file-validate >/dev/null; then
    desktop-file-validate "$desktop" >&2 || fail "$label: the installed desktop entry is not valid"
  fi

  local icon size file
  icon=$(desktop_value "$desktop" Icon)
  for size in 16 32 48; do
    file=$top/share/icons/hicolor/${size}x${size}/apps/$icon.png
    if [ ! -f "$file" ]; then
      fail "$label: icon $icon missing at ${size}x${size}"
    elif [ "$(png_size "$file")" != "${size}x${size}" ]; then
      fail "$label: the ${size}x${size} icon is $(png_size "$file")"
    fi
  done
  [ -f "$top/share/icons/hicolor/scalable/apps/$icon.svg" ] ||
    fail "$label: scalable icon $icon.svg missing"

  if [ ! -f "$metainfo" ]; then
    fail "$label: no metainfo $prefix/share/metainfo/$app_id.metainfo.xml"
  else
    [ "$(xml_value "$metainfo" id).desktop" = "$(basename "$desktop")" ] ||
      fail "$label: metainfo id $(xml_value "$metainfo" id) does not name the desktop entry"
    local launchable
    launchable=$(xml_value "$metainfo" launchable)
    [ -f "$top/share/applications/$launchable" ] ||
      fail "$label: launchable $launchable is not installed"
    [ "$(xml_value "$metainfo" icon)" = "$icon" ] ||
      fail "$label: metainfo icon differs from the desktop entry's $icon"
    local binary
    for binary in $(sed -n 's:.*<binary>\([^<]*\)</binary>.*:\1:p' "$metainfo"); do
      [ -x "$top/bin/$binary" ] || fail "$label: provided binary $binary is not installed"
    done
  fi

  local page
  for page in kavro.1 kavro-cli.1; do
    if [ ! -f "$top/share/man/man1/$page.gz" ]; then
      fail "$label: man page $page.gz missing"
    elif ! gzip -t "$top/share/man/man1/$page.gz"; then
      fail "$label: man page $page.gz is not gzip-compressed"
    fi
  done
  [ -s "$top/share/doc/kavro/copyright" ] || fail "$label: share/doc/kavro/copyright missing"
  "$(dirname "$0")/../desktopsearch/check-search-files.sh" "$label" "$top" "$prefix" "$app_id" ||
    fail "$label: the desktop search's files"

  # Each shell's completion where that shell reads those of installed packages; bash's loads
  # without a message and registers itself.
  local bash_completion=$top/share/bash-completion/completions/kavro-cli
  local zsh_completion=$top/share/zsh/vendor-completions/_kavro-cli
  local fish_completion=$top/share/fish/vendor_completions.d/kavro-cli.fish
  if [ ! -f "$bash_completion" ]; then
    fail "$label: bash completion missing"
  else
    local registered
    registered=$(bash --norc --noprofile -c 'source "$1" && complete -p kavro-cli' _ "$bash_completion" 2>&1) ||
      true
    [ "$registered" = "complete -F _kavro_cli kavro-cli" ] ||
      fail "$label: the bash completion does not load cleanly: $registered"
  fi
  [ -f "$zsh_completion" ] || fail "$label: zsh completion missing"
  [ -f "$fish_completion" ] || fail "$label: fish completion missing"
  # The shells find them there: bash-completion's loader and fish through the data folders of
  # XDG_DATA_DIRS (a home prefix is ~/.local/share, which both read anyway; fish only for a
  # command on PATH); zsh reads
  # share/zsh/vendor-completions of its own prefix.
  local found
  if [ -f /usr/share/bash-completion/bash_completion ]; then
    found=$(HOME=$scratch/nohome XDG_DATA_DIRS=$top/share bash --norc --noprofile -c \
      'source /usr/share/bash-completion/bash_completion; __load_completion kavro-cli; complete -p kavro-cli' 2>&1) || true
    [ "$found" = "complete -F _kavro_cli kavro-cli" ] ||
      fail "$label: bash-completion does not find the completion: $found"
  fi
  if command -v fish >/dev/null; then
    found=$(PATH=$top/bin:$PATH HOME=$scratch/nohome XDG_DATA_DIRS=$top/share fish -c 'complete -C "kavro-cli pinn"' 2>&1 | cut -f1)
    [ "$found" = pinned ] || fail "$label: fish does not find the completion: $found"
  fi
  if [ "$prefix" = /usr ] && command -v zsh >/dev/null; then
    zsh -fc 'print -l $fpath' | grep -qx /usr/share/zsh/vendor-completions ||
      fail "$label: zsh does not read /usr/share/zsh/vendor-completions"
  fi

  local units=$top/lib/systemd/user
  [ -f "$units/kavro-refresh.timer" ] || fail "$label: kavro-refresh.timer missing"
  if [ ! -f "$units/kavro-refresh.service" ]; then
    fail "$label: kavro-refresh.service missing"
  else
    local exec_start
    exec_start=$(sed -n 's/^ExecStart=//p' "$units/kavro-refresh.service")
    [ "$exec_start" = "$prefix/bin/kavro-cli build" ] ||
      fail "$label: ExecStart=$exec_start, expected $prefix/bin/kavro-cli build"
    [ -x "$root$prefix/bin/kavro-cli" ] || fail "$label: the service's kavro-cli is not installed"
    # kavro-cli hands most commands to the full program in libexec/kavro.
    "$root$prefix/bin/kavro-cli" --version >/dev/null 2>&1 ||
      fail "$label: the installed kavro-cli does not find its full program"
  fi
  local watch_start
  watch_start=$(sed -n "s/^ExecStart=//p" "$units/kavro-watch.service" 2>/dev/null)
  [ "$watch_start" = "$prefix/bin/kavro-cli watch" ] ||
    fail "$label: kavro-watch.service ExecStart=$watch_start, expected $prefix/bin/kavro-cli watch"
  # Installed, not enabled: no unit is linked into a .wants folder anywhere.
  local enabled
  enabled=$(find "${root:-$top}" -name '*.wants' | head -n 1)
  [ -z "$enabled" ] || fail "$label: a unit is enabled ($enabled)"

  # systemd checks the units' syntax and that ExecStart names an executable, so only a tree
  # installed where it runs (not staged under DESTDIR) can be verified.
  if [ -z "$root" ] && command -v systemd-analyze >/dev/null; then
    mkdir -p "$scratch/run"
    XDG_RUNTIME_DIR=$scratch/run systemd-analyze --user --man=no verify \
      "$units/kavro-refresh.service" "$units/kavro-refresh.timer" "$units/kavro-watch.service" \
      >"$scratch/verify.log" 2>&1 || true
    [ ! -s "$scratch/verify.log" ] ||
      fail "$label: systemd-analyze verify: $(cat "$scratch/verify.log")"
  fi

  if command -v appstreamcli >/dev/null; then
    appstreamcli validate-tree --no-net "$top" >"$scratch/tree.log" 2>&1 ||
      fail "$label: appstreamcli validate-tree: $(cat "$scratch/tree.log")"
  fi
}

# A system-wide install staged with DESTDIR, and a user's own prefix.
DESTDIR=$scratch/dest "$cmake" --install "$build_dir" --prefix /usr >"$scratch/install.log" 2>&1 ||
  { cat "$scratch/install.log"; fail "cmake --install --prefix /usr failed"; }
check_tree "install to /usr" "$scratch/dest" /usr
home_prefix=$scratch/home/.local
"$cmake" --install "$build_dir" --prefix "$home_prefix" >"$scratch/install.log" 2>&1 ||
  { cat "$scratch/install.log"; fail "cmake --install --prefix ~/.local failed"; }
check_tree "install to ~/.local" "" "$home_prefix"

if [ -z "$cpack" ] || [ ! -x "$cpack" ] || ! command -v dpkg-deb >/dev/null; then
  fail "cpack or dpkg-deb not found: the package was not checked"
elif ! command -v lintian >/dev/null; then
  fail "lintian is not installed (script/bootstrap --test installs it): the package was not checked"
else
  (cd "$build_dir" && "$cpack" -G DEB -B "$scratch/deb") >"$scratch/cpack.log" 2>&1 ||
    { cat "$scratch/cpack.log"; fail "cpack -G DEB failed"; }
  arch=$(dpkg --print-architecture)
  deb=$scratch/deb/kavro_${version}_${arch}.deb
  if [ ! -f "$deb" ]; then
    fail "no package $(basename "$deb"); cpack made: $(cd "$scratch/deb" && ls -- *.deb 2>/dev/null)"
  else
    [ "$(dpkg-deb -f "$deb" Package)" = kavro ] || fail "package name $(dpkg-deb -f "$deb" Package)"
    [ "$(dpkg-deb -f "$deb" Version)" = "$version" ] ||
      fail "package version $(dpkg-deb -f "$deb" Version), expected $version"
    [ "$(dpkg-deb -f "$deb" Section)" = utils ] || fail "section $(dpkg-deb -f "$deb" Section)"
    depends=$(dpkg-deb -f "$deb" Depends)
    # The libraries come from dpkg-shlibdeps; without them the package installs and cannot start.
    for dependency in libqt6core6 libqt6gui6 libqt6widgets6 libqt6dbus6 xdg-utils; do
      grep -Eq "(^|, )$dependency( |,|$)" <<<"$depends" ||
        fail "Depends lacks $dependency: $depends"
    done
    # The face the windows are laid out for comes from a package the package depends on.
    if [ -n "${KAVRO_CAPTION_FACE:-}" ]; then
      face_file=$(fc-match -f '%{file}' "$KAVRO_CAPTION_FACE")
      if [ "$(fc-match -f '%{family[0]}' "$KAVRO_CAPTION_FACE")" != "$KAVRO_CAPTION_FACE" ]; then
        fail "$KAVRO_CAPTION_FACE is not installed here (fc-match gives $face_file)"
      else
        face_package=$(dpkg -S "$face_file" | head -n 1 | cut -d: -f1)
        grep -Eq "(^|, )$face_package( |,|$)" <<<"$depends" ||
          fail "Depends lacks $face_package, which brings $KAVRO_CAPTION_FACE: $depends"
      fi
    fi
    # Only the programs, their data and the user units: nothing under /usr/local, no headers
    # or static libraries from elsewhere in the build.
    stray=$(dpkg-deb -c "$deb" | awk '{ print $NF }' |
      grep -Ev '^\./(usr/?|usr/(bin|share|lib|lib/systemd|lib/systemd/user|libexec)/?)$' |
      grep -Ev '^\./usr/(bin|share|lib/systemd/user|libexec/kavro)/' || true)
    [ -z "$stray" ] || fail "unexpected files in the package: $stray"
    # Debian's own checks of a package: not one error or warning (an override names its reason
    # in the package).
    lintian --allow-root --no-cfg --fail-on error,warning "$deb" >"$scratch/lintian.log" 2>&1 ||
      fail "lintian: $(cat "$scratch/lintian.log")"
    mkdir -p "$scratch/root"
    dpkg -x "$deb" "$scratch/root"
    check_tree "package" "$scratch/root" /usr
  fi
fi

if ((failures)); then
  echo "$failures check(s) failed" >&2
  exit 1
fi
echo "installed trees and package are complete"
