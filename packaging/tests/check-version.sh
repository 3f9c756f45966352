#!/usr/bin/env bash
# check-version.sh VERSION MAN_PAGE METAINFO
# The project version (CMake's project(... VERSION)) is the one the man page's header names and
# the newest release of the AppStream metainfo; a new version needs both (and a release note).
set -euo pipefail
version=$1 page=$2 metainfo=$3
status=0

# .TH KAVRO-CLI 1 "date" "Kavro X.Y.Z" "User Commands"
page_version=$(sed -n 's/^\.TH [^"]*"[^"]*" "Kavro \([^"]*\)".*/\1/p' "$page" | head -n 1)
if [ "$page_version" != "$version" ]; then
  echo "the man page's header names version '${page_version}', the project is $version" >&2
  status=1
fi

# Releases are listed newest first.
release=$(sed -n 's/.*<release [^>]*version="\([^"]*\)".*/\1/p' "$metainfo" | head -n 1)
if [ "$release" != "$version" ]; then
  echo "the metainfo's newest release is '${release}', the project is $version" >&2
  status=1
fi
exit $status
