#!/bin/bash
# A numbered file series against the same planes as one stack: time and peak
# memory of converting each, in one run, as the member count grows, with
# compressed (deflate) and uncompressed members, at compression 0 and 2.
# One 16-bit plane per member file, one strip per plane.
#
# usage: series-bench.sh CONVERTER... [-- WORK_FOLDER] [--with-2000]
#   CONVERTER      built VoximaConvert programs, e.g. a build before and
#                  after a change, each measured on the same inputs
#   WORK_FOLDER    where inputs and outputs go (default: a new folder in /tmp)
#   --with-2000    also convert a series of 2,000 members of 2048 x 2048
#                  (deflate, about 8 GiB of inputs, removed afterwards) once
#                  per converter, series only, for its peak memory
# KX_BENCH_MEMBERS the member counts (default "40 200"), KX_BENCH_SIDE the
# plane side (default 1024), KX_BENCH_KINDS the members' compression
# (default "deflate none"; "" with --with-2000 measures the large series
# alone), KX_BENCH_CODES the conversion's (default "0 2"),
# KX_BENCH_RUNS runs per figure (default 3), KX_BENCH_THREADS the threads
# (default 6). Every figure is the median of its runs, with the largest peak
# RSS and the 1-minute load average before each run: on a loaded machine the
# series/stack ratios are what can be compared, not the seconds.
# The inputs are written by kxSeriesBenchInputs of the first converter's
# build (KX_SERIES_INPUTS overrides).
set -euo pipefail

usage="usage: series-bench.sh CONVERTER... [-- WORK_FOLDER] [--with-2000]"
converters=()
work=""
big=no
while [ $# -gt 0 ]; do
  case $1 in
    --) work=${2:?$usage}; shift 2 ;;
    --with-2000) big=yes; shift ;;
    *) converters+=("$(realpath "$1")"); shift ;;
  esac
done
[ ${#converters[@]} -gt 0 ] || { echo "$usage" >&2; exit 2; }
[ -n "$work" ] || work=$(mktemp -d /tmp/series-bench.XXXXXX)
mkdir -p "$work"
members=${KX_BENCH_MEMBERS:-40 200}
side=${KX_BENCH_SIDE:-1024}
kinds=${KX_BENCH_KINDS-deflate none}
codes=${KX_BENCH_CODES:-0 2}
runs=${KX_BENCH_RUNS:-3}
threads=${KX_BENCH_THREADS:-6}
inputs=$(realpath "${KX_SERIES_INPUTS:-$(dirname "${converters[0]}")/../bench/kxSeriesBenchInputs}")

here=$(dirname "$(realpath "$0")")
# shellcheck source-path=SCRIPTDIR source=bench-lib.sh
. "$here/bench-lib.sh"

# Converts ARGS... $runs times; sets median (seconds), rss (largest peak
# RSS, MiB) and loads.
measure_conversion() { # CONVERTER ARGS...
  local converter=$1
  shift
  measure 'rm -f "$work/out.vxf"' "$converter" --convert "$@" -o "$work/out.vxf" --threads "$threads"
  median=$(hundredths "$median")
  rm -f "$work/out.vxf"
}

echo "planes of ${side} x ${side} uint16, ${threads} threads, ${runs} runs each; $(nproc) CPUs"
for ((k = 0; k < ${#converters[@]}; k++)); do
  echo "converter #$((k + 1)): ${converters[k]}"
done
printf "%-8s %7s %4s %-9s %8s %7s %8s %7s %6s %6s  %s\n" members count code converter \
  "stack s" "MiB" "series s" "MiB" "time x" "RSS x" "load before each run (stack | series)"
for kind in $kinds; do
  for count in $members; do
    folder="$work/$kind-$side-$count"
    mkdir -p "$folder"
    "$inputs" "$folder" "$side" "$count" "$kind"
    cat "$folder"/*.tif > /dev/null
    for code in $codes; do
      for ((k = 0; k < ${#converters[@]}; k++)); do
        converter=${converters[k]}
        measure_conversion "$converter" -i "$folder/stack.tif" --compression "$code"
        stack_s=$median stack_rss=$rss stack_loads=$loads
        measure_conversion "$converter" -i "$folder/m00000.tif" --layout "$folder/layout.xml" \
          --compression "$code"
        printf "%-8s %7s %4s %-9s %8s %7s %8s %7s %6s %6s  %s| %s\n" "$kind" "$count" "$code" \
          "#$((k + 1))" "$stack_s" "$stack_rss" "$median" "$rss" \
          "$(ratio "$median" "$stack_s")" "$(ratio "$rss" "$stack_rss")" "$stack_loads" "$loads"
      done
    done
    rm -rf "$folder"
  done
done

if [ $big = yes ]; then
  folder="$work/deflate-2048-2000"
  mkdir -p "$folder"
  "$inputs" "$folder" 2048 2000 deflate series
  runs=1
  for ((k = 0; k < ${#converters[@]}; k++)); do
    measure_conversion "${converters[k]}" -i "$folder/m00000.tif" --layout "$folder/layout.xml" \
      --compression 2
    echo "2,000 members of 2048 x 2048, deflate, compression 2, converter #$((k + 1)):" \
      "$median s, peak RSS $rss MiB, load $loads"
  done
  rm -rf "$folder"
fi
