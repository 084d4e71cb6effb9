#!/bin/bash
# Compressed TIFF inputs against the same planes uncompressed: time and peak
# memory of converting each, in one run, per converter. The inputs: a stack
# of COUNT 16-bit planes of SIDE x SIDE, written uncompressed with one strip
# per plane, and copies of it as deflate strips of 64 rows, LZW strips of 64
# rows, LZW strips with the horizontal predictor and deflate tiles of
# 256 x 256 (tiffcp).
#
# usage: compressed-input-bench.sh CONVERTER... [-- WORK_FOLDER]
#   CONVERTER      built VoximaConvert programs, e.g. a build before and
#                  after a change, each measured on the same inputs
#   WORK_FOLDER    where inputs and outputs go (default: a new folder in /tmp)
# KX_BENCH_SIDE the plane side (default 1024), KX_BENCH_COUNT the planes
# (default 160), KX_BENCH_CODE the conversion's compression (default 2),
# KX_BENCH_RUNS runs per figure (default 5), KX_BENCH_THREADS the threads
# (default 8). Every figure is the median of its runs, taken in rounds of
# every input in turn, with the largest peak RSS and the 1-minute load
# average before each run: on a loaded machine the ratios to the
# uncompressed input are what can be compared, not the seconds. "worst" is
# the largest ratio of one round, each input to the uncompressed input of
# its round.
# The stack is written by kxSeriesBenchInputs of the first converter's build
# (KX_SERIES_INPUTS overrides).
set -euo pipefail

here=$(dirname "$(realpath "$0")")
# shellcheck source-path=SCRIPTDIR source=bench-lib.sh
. "$here/bench-lib.sh"

read_converters "usage: compressed-input-bench.sh CONVERTER... [-- WORK_FOLDER]" compressed-input-bench "$@"
side=${KX_BENCH_SIDE:-1024}
count=${KX_BENCH_COUNT:-160}
code=${KX_BENCH_CODE:-2}
runs=${KX_BENCH_RUNS:-5}
threads=${KX_BENCH_THREADS:-8}
inputs=$(realpath "${KX_SERIES_INPUTS:-$(dirname "${converters[0]}")/../bench/kxSeriesBenchInputs}")

"$inputs" "$work" "$side" "$count" none stack
kinds="none deflate-strips lzw-strips lzw-predictor deflate-tiles"
make_input() { # KIND
  local target="$work/$1.tif"
  [ -f "$target" ] && return
  case $1 in
    none) cp "$work/stack.tif" "$target" ;;
    deflate-strips) tiffcp -c zip -r 64 "$work/stack.tif" "$target" ;;
    lzw-strips) tiffcp -c lzw -r 64 "$work/stack.tif" "$target" ;;
    lzw-predictor) tiffcp -c lzw:2 -r 64 "$work/stack.tif" "$target" ;;
    deflate-tiles) tiffcp -c zip -t -w 256 -l 256 "$work/stack.tif" "$target" ;;
  esac
}
for kind in $kinds; do
  make_input "$kind"
done
cat "$work"/*.tif > /dev/null

echo "$count planes of ${side} x ${side} uint16, compression $code, ${threads} threads, ${runs} runs each;" \
  "$(nproc) CPUs"
for ((k = 0; k < ${#converters[@]}; k++)); do
  echo "converter #$((k + 1)): ${converters[k]}"
done
printf "%-16s %-9s %8s %7s %7s %7s  %s\n" input converter "s" "MiB" "x none" "worst" "load before each run"
declare -A seconds peaks loadlist
convert_in_rounds "${kinds// /.tif }.tif" --compression "$code" --threads "$threads"
for ((k = 0; k < ${#converters[@]}; k++)); do
  for kind in $kinds; do
    # shellcheck disable=SC2086
    summarise ${seconds[$k.$kind.tif]}
    [ "$kind" = none ] && none_s=$median
    worst=$(awk -v a="${seconds[$k.$kind.tif]}" -v b="${seconds[$k.none.tif]}" \
      'BEGIN { n = split(a, x); split(b, y); for (r = 1; r <= n; r++) if (x[r] / y[r] > w) w = x[r] / y[r]; printf "%.2f", w }')
    printf "%-16s %-9s %8s %7s %7s %7s  %s\n" "$kind" "#$((k + 1))" "$median" "${peaks[$k.$kind.tif]}" \
      "$(ratio "$median" "$none_s")" "$worst" "${loadlist[$k.$kind.tif]}"
  done
done
