#!/usr/bin/env bash
# Installs the build into a fresh staging folder under the prefix /usr, as a
# package would, for the tests that check the installed program.
# usage: kxStageInstallation.sh BUILD_FOLDER STAGE_FOLDER
set -euo pipefail
build="$1" stage="$2"
rm -rf "$stage"
DESTDIR="$stage" cmake --install "$build" --prefix /usr >/dev/null
