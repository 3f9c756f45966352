#!/usr/bin/env bash
# check-version.sh VERSION METAINFO MAN_PAGE...
# The project version (CMake's project(... VERSION)) is the one each man page's header names and
# the newest release of the AppStream metainfo; a new version needs all of them (and a release
# note).
set -euo pipefail
version=$1 metainfo=$2
shift 2
status=0

# .TH KAVRO-CLI 1 "date" "Kavro X.Y.Z" "User Commands"
for page in "$@"; do
  page_version=$(sed -n 's/^\.TH [^"]*"[^"]*" "Kavro \([^"]*\)".*/\1/p' "$page" | head -n 1)
  if [ "$page_version" != "$version" ]; then
    echo "the header of $(basename "$page") names version '${page_version}', the project is $version" >&2
    status=1
  fi
done

# Releases are listed newest first.
release=$(sed -n 's/.*<release [^>]*version="\([^"]*\)".*/\1/p' "$metainfo" | head -n 1)
if [ "$release" != "$version" ]; then
  echo "the metainfo's newest release is '${release}', the project is $version" >&2
  status=1
fi
exit $status
