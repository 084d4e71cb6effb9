#!/bin/bash
# Peak memory (and time) of a conversion as the planes grow: stacks of 16
# zero planes of 8192 x 8192 and 16384 x 16384 (16-bit, deflated, so the
# inputs stay a few MiB), converted by each given converter, e.g. a build
# before and after a change, in one run.
#
# usage: plane-memory-bench.sh CONVERTER... [-- WORK_FOLDER]
# KX_BENCH_PLANES the plane sizes (default "8192 16384"), KX_BENCH_CODES the
# compression codes (default "2 0"), KX_BENCH_THREADS the thread count
# (default: online CPUs). Prints peak RSS (MiB), seconds and the 1-minute
# load average before each run. Needs python3-numpy and python3-tifffile
# (setup-convert-bench.sh).
set -euo pipefail

usage="usage: plane-memory-bench.sh CONVERTER... [-- WORK_FOLDER]"
converters=()
work=""
while [ $# -gt 0 ]; do
  if [ "$1" = -- ]; then
    work=${2:?$usage}
    break
  fi
  converters+=("$(realpath "$1")")
  shift
done
[ ${#converters[@]} -gt 0 ] || { echo "$usage" >&2; exit 2; }
[ -n "$work" ] || work=$(mktemp -d /tmp/plane-memory-bench.XXXXXX)
mkdir -p "$work"
planes=${KX_BENCH_PLANES:-8192 16384}
codes=${KX_BENCH_CODES:-2 0}
threads=${KX_BENCH_THREADS:-$(nproc)}
runs=1
here=$(dirname "$(realpath "$0")")
# shellcheck source-path=SCRIPTDIR source=bench-lib.sh
. "$here/bench-lib.sh"

make_zero_stack() { # OUT SIZE
  [ -f "$1" ] || /usr/bin/python3 - "$1" "$2" <<'PYTHON'
import sys, numpy as np, tifffile
out, size = sys.argv[1], int(sys.argv[2])
pages = (np.zeros((size, size), np.uint16) for _ in range(16))
tifffile.imwrite(out, pages, shape=(16, size, size), dtype='uint16', compression='zlib')
PYTHON
}

printf "%-7s %-5s %7s %8s %9s  %s\n" plane code "RSS MiB" seconds load converter
for size in $planes; do
  input="$work/zero$size.tif"
  make_zero_stack "$input" "$size"
  for code in $codes; do
    for converter in "${converters[@]}"; do
      measure 'rm -f "$work/out.vxf"' "$converter" --convert -i "$input" -o "$work/out.vxf" \
        --compression "$code" --threads "$threads"
      printf "%-7s %-5s %7s %8s %9s  %s\n" "$size" "$code" "$rss" "$(hundredths "$median")" "${loads% }" \
        "$converter"
    done
  done
done
rm -f "$work/out.vxf"
