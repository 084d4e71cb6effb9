#!/bin/bash
# LIF against TIFF: converting a large LIF file (X, Y, C, Z of 16-bit
# planes, channels interleaved per plane as instruments store them) beside
# the same planes as an uncompressed multi-page TIFF, in one run on the same
# machine (page cache warm).
#
# usage: lif-bench.sh CONVERTER [WORK_FOLDER]
#   CONVERTER      the built VoximaConvert
#   WORK_FOLDER    where inputs and outputs go (default: a new folder in /tmp)
# KX_BENCH_SHAPE "X Y Z C" (default "1024 1024 256 2", 1 GiB), KX_BENCH_RUNS
# runs per figure (default 3), KX_BENCH_THREADS the threads (default 4),
# KX_BENCH_CODE the compression code (default 2). Every figure is the median
# of its runs, with the 1-minute load average before each run: on a loaded
# machine the ratio is what can be compared, not the seconds.
set -euo pipefail

usage="usage: lif-bench.sh CONVERTER [WORK_FOLDER]"
converter=$(realpath "${1:?$usage}")
work=${2:-$(mktemp -d /tmp/lif-bench.XXXXXX)}
mkdir -p "$work"
read -r x y z c <<< "${KX_BENCH_SHAPE:-1024 1024 256 2}"
runs=${KX_BENCH_RUNS:-3}
threads=${KX_BENCH_THREADS:-4}
code=${KX_BENCH_CODE:-2}
here=$(dirname "$(realpath "$0")")
# shellcheck source-path=SCRIPTDIR source=bench-lib.sh
. "$here/bench-lib.sh"

[ -f "$work/stack.lif" ] || /usr/bin/python3 "$here/make-lif.py" "$work/stack.lif" "$work/stack.tif" "$x" "$y" "$z" "$c"
bytes=$(bytes_of "$work/stack.lif")

# Sets seconds, mib and runLoads for converting INPUT.
convert() { # INPUT
  measure 'rm -f "$work/out.vxf"' "$converter" --convert -i "$1" -o "$work/out.vxf" --compression "$code" \
    --threads "$threads"
  seconds=$median
  mib=$rss
  runLoads=$loads
  rm -f "$work/out.vxf"
}

echo "${x} x ${y} x ${z} planes, ${c} channels, uint16 ($((bytes >> 20)) MiB), code ${code}, ${threads} threads, ${runs} runs; $(nproc) CPUs"
convert "$work/stack.lif"
lifSeconds=$seconds lifMib=$mib lifLoads=$runLoads
convert "$work/stack.tif"
printf "%-6s %8s %7s %6s  %s\n" input seconds "MB/s" MiB "load before each run"
printf "%-6s %8s %7s %6s  %s\n" LIF "$lifSeconds" "$(rate "$bytes" "$lifSeconds")" "$lifMib" "$lifLoads"
printf "%-6s %8s %7s %6s  %s\n" TIFF "$seconds" "$(rate "$bytes" "$seconds")" "$mib" "$runLoads"
echo "LIF / TIFF time: $(ratio "$lifSeconds" "$seconds")   load now: $(load)"
