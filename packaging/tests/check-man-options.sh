#!/usr/bin/env bash
# check-man-options.sh KAVRO_CLI MAN_PAGE
# Every command and option that `kavro-cli --help` names must be described in the man page, so
# the page cannot fall behind the program. Exit 77 (skipped) when kavro-cli is not built.
set -euo pipefail
cli=$1 page=$2
case $cli in missing:*) echo "skipped: kavro-cli is not part of this build"; exit 77 ;; esac
[ -x "$cli" ] || { echo "skipped: $cli is not built yet"; exit 77; }

help=$("$cli" --help)
# The page as a reader sees it, without roff's escapes and fonts.
text=$(groff -man -Tutf8 -P-cbou "$page" 2>/dev/null)
missing=0
for word in $(grep -oE -- '--[a-z][a-z-]*' <<<"$help" | sort -u) \
            $(sed -n 's/^ *kavro-cli \([a-z]\+\).*/\1/p' <<<"$help" | sort -u); do
  if ! grep -qE -- "(^|[^a-z-])$word([^a-z-]|$)" <<<"$text"; then
    echo "the man page does not mention $word" >&2
    missing=1
  fi
done
# The exit statuses the program documents must be the ones the page lists.
for status in 0 1 2 3; do
  grep -qE "^ +$status +" <<<"$text" || { echo "the man page lists no exit status $status" >&2; missing=1; }
done
exit $missing
