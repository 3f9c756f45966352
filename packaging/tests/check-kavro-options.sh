#!/usr/bin/env bash
# check-kavro-options.sh KAVRO VERSION MAN_PAGE
# Without any display: `kavro --version` and `kavro --help` print and exit 0, and every option the
# help names is in the man page; `kavro` alone says that it needs a display and exits 1 (not Qt's
# abort). Exit 77 (skipped) when kavro is not built.
set -euo pipefail
kavro=$1 version=$2 page=$3
case $kavro in missing:*) echo "skipped: kavro is not part of this build"; exit 77 ;; esac
[ -x "$kavro" ] || { echo "skipped: $kavro is not built yet"; exit 77; }

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}
# A user of its own (settings, runtime folder) and no display of any kind.
run() {
  env -i PATH="$PATH" HOME="$scratch/home" XDG_RUNTIME_DIR="$scratch/run" LC_ALL=C.UTF-8 \
    timeout 20 "$kavro" "$@" >"$scratch/out" 2>"$scratch/err"
}
mkdir -p "$scratch/home" "$scratch/run"
chmod 700 "$scratch/run"

status=0
run --version || status=$?
[ "$status" -eq 0 ] || fail "kavro --version exited $status: $(cat "$scratch/err")"
[ "$(cat "$scratch/out")" = "kavro $version" ] ||
  fail "kavro --version printed '$(cat "$scratch/out")', expected 'kavro $version'"

status=0
run --help || status=$?
[ "$status" -eq 0 ] || fail "kavro --help exited $status: $(cat "$scratch/err")"
grep -q -- '--version' "$scratch/out" || fail "kavro --help does not name --version: $(cat "$scratch/out")"
text=$(groff -man -Tutf8 -P-cbou "$page" 2>/dev/null)
for option in $(grep -oE -- '(^|[ ,])--?[a-z][a-z-]*' "$scratch/out" | tr -d ' ,' | sort -u); do
  grep -qE -- "(^|[^a-z-])$option([^a-z-]|$)" <<<"$text" || fail "the man page does not mention $option"
done

status=0
run || status=$?
[ "$status" -eq 1 ] || fail "kavro without a display exited $status, expected 1: $(cat "$scratch/err")"
grep -q 'DISPLAY' "$scratch/err" || fail "kavro without a display did not say so: $(cat "$scratch/err")"
[ ! -s "$scratch/out" ] || fail "kavro without a display printed on stdout: $(cat "$scratch/out")"

if ((failures)); then exit 1; fi
echo "kavro answers --version and --help and refuses to start without a display"
