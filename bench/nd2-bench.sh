#!/bin/bash
# Converting a large ND2 file against the same pixels as an uncompressed
# TIFF, in one run: the ND2 frames (two interleaved 16-bit channels, a time
# loop around a Z loop) and the TIFF's pages (the same two samples per
# pixel, one page per frame) are made by make-nd2.py.
#
# usage: nd2-bench.sh CONVERTER [-- WORK_FOLDER]
# KX_BENCH_SIDE the frame side (default 1024), KX_BENCH_TIMES and
# KX_BENCH_PLANES the loops (default 4 and 32: 512 MiB of pixels),
# KX_BENCH_RUNS runs per figure (default 3), KX_BENCH_THREADS the threads
# (default 6). Every figure is the median of its runs, with the largest peak
# RSS and the 1-minute load average before each run.
set -euo pipefail

usage="usage: nd2-bench.sh CONVERTER [-- WORK_FOLDER]"
converter=$(realpath "${1:?$usage}")
work=""
[ "${2:-}" != "--" ] || work=${3:?$usage}
[ -n "$work" ] || work=$(mktemp -d /tmp/nd2-bench.XXXXXX)
mkdir -p "$work"
side=${KX_BENCH_SIDE:-1024}
times=${KX_BENCH_TIMES:-4}
planes=${KX_BENCH_PLANES:-32}
runs=${KX_BENCH_RUNS:-3}
threads=${KX_BENCH_THREADS:-6}

here=$(dirname "$(realpath "$0")")
# shellcheck source-path=SCRIPTDIR source=bench-lib.sh
. "$here/bench-lib.sh"

name="frames${side}x${times}x${planes}"
[ -f "$work/$name.nd2" ] || /usr/bin/python3 "$here/make-nd2.py" "$work/$name.nd2" "$work/$name.tif" \
  "$side" "$times" "$planes"

echo "ND2 against TIFF: ${side} x ${side}, 2 channels, ${times} time points of ${planes} planes, ${runs} runs"
printf '%-6s %12s %9s %8s %8s  %s\n' format bytes seconds MB/s "RSS MiB" "load before each run"
declare -A seconds
for format in tif nd2; do
  input="$work/$name.$format"
  measure 'rm -f "$work/out.vxf"' "$converter" --convert -i "$input" -o "$work/out.vxf" --threads "$threads"
  rm -f "$work/out.vxf"
  seconds[$format]=$median
  printf '%-6s %12s %9s %8s %8s  %s\n' "$format" "$(bytes_of "$input")" "$(hundredths "$median")" \
    "$(rate "$(bytes_of "$input")" "$median")" "$rss" "$loads"
done
echo "nd2/tif time ratio: $(ratio "${seconds[nd2]}" "${seconds[tif]}")"
