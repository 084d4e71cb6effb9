#!/usr/bin/env bash
# Installs the packages, builds everything with warnings as errors and every
# library header compiled on its own, and runs all tests with ctest.
# Debug information is kept to line tables: nothing here reads more, and it
# is a good part of the compile and link time.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKX_HEADER_CHECK=ON -DKX_WERROR=ON \
  "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG" "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG" \
  -DCMAKE_EXE_LINKER_FLAGS=-fuse-ld=lld -DCMAKE_SHARED_LINKER_FLAGS=-fuse-ld=lld
cmake --build build --parallel "$(nproc)"
bash tools/check-runpath.sh build
cd build
ctest --output-on-failure --parallel "$(nproc)" --timeout 300
