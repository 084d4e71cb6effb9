#!/usr/bin/env bash
# Installs the packages, builds everything and starts the program.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build --parallel "$(nproc)"
if [ -x build/bin/VoximaFileConverter ]; then
  exec build/bin/VoximaFileConverter "$@"
fi
echo "The desktop program is not part of the build yet: the libraries and tests were built in build/."
