#!/usr/bin/env bash
# Installs the packages, builds the program and the converter it starts (the
# help pages are copied when the build is configured) and starts the program.
# Tests, fuzz targets and benchmarks are left to tools/test.sh. The build's
# parallelism is Ninja's own (the cores plus two) unless
# CMAKE_BUILD_PARALLEL_LEVEL says otherwise.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build --target VoximaFileConverter VoximaConvert
exec build/bin/VoximaFileConverter "$@"
