#!/usr/bin/env bash
# Fails when a C++ source or header of the repository is not laid out as
# .clang-format says, by clang-format 14 (docs/STYLE.md): another version
# lays some constructs out differently, so it is called by its versioned
# name, installed when missing (waiting for the package manager's lock like
# tools/install-deps.sh; a failed install fails the check). Apply the
# layout with:
#   git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format-14 -i
set -euo pipefail
cd "$(dirname "$0")/.."
FORMATTER=clang-format-14
if ! command -v "$FORMATTER" >/dev/null; then
  source tools/apt-get.sh
  if ! apt_get update >&2 || ! apt_get install -y --no-install-recommends "$FORMATTER" >&2 \
    || ! command -v "$FORMATTER" >/dev/null; then
    echo "check-format.sh: $FORMATTER is not installed and could not be installed;" \
      "the layout is checked with clang-format 14 only (Debian 12: apt-get install $FORMATTER)." >&2
    exit 1
  fi
fi
git ls-files -z '*.cpp' '*.h' | xargs -0 -r "$FORMATTER" --dry-run --Werror
