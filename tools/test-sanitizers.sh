#!/usr/bin/env bash
# Builds the tree twice more with clang, each in a build folder of its own,
# and runs the tests under the sanitizers:
#   build-asan: AddressSanitizer + UndefinedBehaviorSanitizer, the whole suite;
#   build-tsan: ThreadSanitizer, the tests of the threads, locks, usage and log
#               folders and of the observers (found by folder, so new test
#               files join by themselves), the readers' blocks decoded on
#               threads (LZW and deflate strips and tiles, series members,
#               CZI tiles, ND2 frames), and the converter's conversions on
#               all the writer's threads (a large stack, a series of 200
#               files, an ND2 and a LIF sample) with the check that keeps
#               its temporary.
# A finding ends the test with a failure. Warnings are errors here too. Each
# tree builds only what its tests run: no benchmarks, no header checks and no
# fuzz targets (tools/test.sh builds and runs those). The code is optimised
# as the sanitizers advise (-O1) with line tables only, which the reports
# need for their file and line. The packages come from tools/install-deps.sh
# (run by tools/test.sh first).
set -euo pipefail
cd "$(dirname "$0")/.."
jobs="${KX_JOBS:-$(nproc)}"
launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi

configure() {
  local folder="$1" flags="$2"
  shift 2
  cmake -S . -B "$folder" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ "${launcher[@]}" \
    -DKX_BUILD_BENCH=OFF -DKX_BUILD_FUZZ=OFF -DKX_WERROR=ON \
    "-DCMAKE_C_FLAGS=$flags" "-DCMAKE_CXX_FLAGS=$flags" \
    "-DCMAKE_C_FLAGS_RELWITHDEBINFO=$optimise" "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=$optimise" \
    "-DCMAKE_EXE_LINKER_FLAGS=$flags -fuse-ld=lld" "-DCMAKE_SHARED_LINKER_FLAGS=$flags -fuse-ld=lld"
}

common="-fno-omit-frame-pointer -fno-sanitize-recover=all"
optimise="-O1 -gline-tables-only -DNDEBUG"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export ASAN_OPTIONS="detect_stack_use_after_return=1:strict_string_checks=1:check_initialization_order=1"
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1"
# Leaks inside system libraries only (see the file); set before the build,
# which runs the test programs to list their tests.
export LSAN_OPTIONS="suppressions=$PWD/tools/lsan-suppressions.txt:print_suppressions=0"

# Address and undefined behaviour: everything the tests run, every test.
configure build-asan "-fsanitize=address,undefined $common"
cmake --build build-asan --parallel "$jobs"
bash tools/check-runpath.sh build-asan
(cd build-asan && ctest --output-on-failure --parallel "$jobs" --timeout 600)

# Threads: only the test programs that hold the concurrent code.
tsanFolders=(tests/system/threads tests/system/locks tests/system/usage tests/system/log)
tsanFiles=(tests/core/observers/kxObserverTest.cpp)
# The readers' blocks on threads; the converter under the sanitizer too:
# the conversion suites start it as a child.
tsanSuites=(kxParallelDecodeTest kxNd2ImageSourcePixelTest kxRawImageSourceLayoutTest kxThreadedConversionTest
            kxThreadedSampleConversionTest)
# Single tests of suites that are mostly serial.
tsanTests=(kxCziImageSourceTest.ZstdPlanesEqualTheirSubblocksDecodedByLibzstd
           kxCziImageSourceTest.BlocksPlaceTheLatestTileOfEveryStorage
           kxImageSourceTest.UncompressedStripsReadInABlockAsWritten
           kxConversionModeTest.TheTemporaryIsCreatedOnlyWhileNoWorkerRuns
           kxIcsFormatTest.ReadsBehindTheStreamOnSeveralThreads
           kxIcsFormatTest.ReadsChannelsInsidePlanesInBlocksAsStored)
suites="$( { { find "${tsanFolders[@]}" -name '*.cpp'
             printf '%s\n' "${tsanFiles[@]}"; } |
           xargs -r sed -n 's/^\(TEST\|TEST_F\|TEST_P\|TYPED_TEST\)(\([A-Za-z0-9_]*\),.*/\2/p'
           printf '%s\n' "${tsanSuites[@]}"; } |
           sort -u | paste -sd'|')"
if [ -z "$suites" ]; then
  echo "No thread tests found" >&2
  exit 1
fi
tests="$(printf '%s\n' "${tsanTests[@]}" | sed 's/\./\\./' | paste -sd'|')"
configure build-tsan "-fsanitize=thread $common"
cmake --build build-tsan --parallel "$jobs" --target kxcore_tests kxsystem_tests \
  kxconverter_tests
(cd build-tsan && ctest --output-on-failure --parallel "$jobs" --timeout 600 \
  -R "^(.*/)?($suites)\\.|^($tests)\$")
