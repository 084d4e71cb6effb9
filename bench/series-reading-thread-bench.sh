#!/bin/bash
# Where a numbered file series' conversion spends its CPU against the same
# planes as one stack: the seconds, the CPU-seconds of the reading thread
# (the one that plans the decoding and reads what the workers did not) and
# of the whole process, sampled by perf, in one run of every input in turn
# per round, so that the machine's load reaches every input alike. On a
# busy machine the seconds mislead; the reading thread's CPU-seconds, which
# no worker can take over, show what bounds the conversion.
# One 16-bit plane of SIDE x SIDE per member file, one strip per plane,
# deflate (noise over a smooth image, compressing as microscope data does)
# and uncompressed.
#
# usage: series-reading-thread-bench.sh CONVERTER... [-- WORK_FOLDER]
#   CONVERTER      built VoximaConvert programs, e.g. a build before and
#                  after a change, each measured on the same inputs
#   WORK_FOLDER    where inputs and outputs go (default: a new folder in /tmp)
# KX_BENCH_MEMBERS the member count (default 200), KX_BENCH_SIDE the plane
# side (default 1024), KX_BENCH_KINDS the members' compression (default
# "deflate none"), KX_BENCH_CODE the conversion's (default 2), KX_BENCH_RUNS
# runs per figure (default 3), KX_BENCH_THREADS the threads (default 8).
# Every figure is the median of its runs; the 1-minute load average before
# each run is printed. The inputs are written by kxSeriesBenchInputs of the
# first converter's build (KX_SERIES_INPUTS overrides).
set -euo pipefail

here=$(dirname "$(realpath "$0")")
# shellcheck source-path=SCRIPTDIR source=bench-lib.sh
. "$here/bench-lib.sh"
read_converters "usage: series-reading-thread-bench.sh CONVERTER... [-- WORK_FOLDER]" \
  series-reading-thread-bench "$@"
command -v perf > /dev/null || { echo "perf is needed" >&2; exit 2; }

count=${KX_BENCH_MEMBERS:-200}
side=${KX_BENCH_SIDE:-1024}
kinds=${KX_BENCH_KINDS-deflate none}
code=${KX_BENCH_CODE:-2}
runs=${KX_BENCH_RUNS:-3}
threads=${KX_BENCH_THREADS:-8}
inputs=$(realpath "${KX_SERIES_INPUTS:-$(dirname "${converters[0]}")/../bench/kxSeriesBenchInputs}")
frequency=999

# Converts ARGS... once under perf; appends the seconds, the reading
# thread's and the process's CPU-seconds to the lists of KEY.
declare -A seconds reading cpu loadlist
convert_once() { # KEY CONVERTER ARGS...
  local key=$1 converter=$2 started ended
  shift 2
  rm -f "$work/out.vxf"
  loadlist[$key]+="$(load) "
  started=$(date +%s.%N)
  perf record -q -F "$frequency" -o "$work/perf.data" "$converter" --convert "$@" \
    -o "$work/out.vxf" --compression "$code" --threads "$threads" > /dev/null 2> "$work/stderr.txt" ||
    { echo "failed: $converter $*" >&2; cat "$work/stderr.txt" >&2; exit 1; }
  ended=$(date +%s.%N)
  rm -f "$work/out.vxf"
  seconds[$key]+="$(awk -v a="$started" -v b="$ended" 'BEGIN { printf "%.3f", b - a }') "
  # Samples per thread; the reading thread is the process's first.
  local split
  split=$(perf report -i "$work/perf.data" --no-children --sort pid -g none -F sample,pid 2> /dev/null |
    awk -v f="$frequency" '/^#/ || NF < 2 { next }
      { split($2, id, ":"); all += $1; if (first == "" || id[1] + 0 < first) { first = id[1] + 0; main = $1 } }
      END { printf "%.3f %.3f", main / f, all / f }')
  reading[$key]+="${split% *} "
  cpu[$key]+="${split#* } "
}

echo "$count members of ${side} x ${side} uint16 against one stack, compression $code, ${threads} threads," \
  "${runs} runs each; $(nproc) CPUs"
for ((k = 0; k < ${#converters[@]}; k++)); do
  echo "converter #$((k + 1)): ${converters[k]}"
done
for kind in $kinds; do
  folder="$work/$kind-$side-$count"
  mkdir -p "$folder"
  "$inputs" "$folder" "$side" "$count" "$kind" > /dev/null
done
for ((round = 0; round < runs; round++)); do
  for kind in $kinds; do
    folder="$work/$kind-$side-$count"
    cat "$folder"/*.tif > /dev/null
    for ((k = 0; k < ${#converters[@]}; k++)); do
      convert_once "$kind.$k.stack" "${converters[k]}" -i "$folder/stack.tif"
      convert_once "$kind.$k.series" "${converters[k]}" -i "$folder/m00000.tif" --layout "$folder/layout.xml"
    done
  done
done
printf "%-8s %-9s %-7s %7s %7s %9s %8s  %s\n" members converter input "s" "CPU-s" "reading s" \
  "s x stack" "load before each run"
for kind in $kinds; do
  for ((k = 0; k < ${#converters[@]}; k++)); do
    for input in stack series; do
      key=$kind.$k.$input
      # shellcheck disable=SC2086
      summarise ${seconds[$key]}
      wall=$median
      [ "$input" = stack ] && stack_s=$median
      # shellcheck disable=SC2086
      summarise ${cpu[$key]}
      all=$median
      # shellcheck disable=SC2086
      summarise ${reading[$key]}
      printf "%-8s %-9s %-7s %7s %7s %9s %8s  %s\n" "$kind" "#$((k + 1))" "$input" "$(hundredths "$wall")" \
        "$(hundredths "$all")" "$(hundredths "$median")" "$(ratio "$wall" "$stack_s")" "${loadlist[$key]}"
    done
  done
done
rm -rf "$work"/*-"$side"-"$count" "$work/perf.data"
