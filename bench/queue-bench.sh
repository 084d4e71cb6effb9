#!/bin/bash
# Several conversions at once against one at a time, as the conversion queue
# runs them: with J jobs in parallel each converter gets --threads
# max(1, cores / J). Four 256 MiB stacks, gzip 2 and no compression; every
# figure is the median of KX_BENCH_RUNS runs (default 3) with their range and
# the 1-minute load average before each run.
#
# usage: queue-bench.sh CONVERTER [WORK_FOLDER]
# The stack maker comes from KX_PEER_FOLDER (default: the shared bench folder
# next to the checkout). Needs setup-convert-bench.sh once.
set -euo pipefail

converter=$(realpath "${1:?usage: queue-bench.sh CONVERTER [WORK_FOLDER]}")
work=${2:-$(mktemp -d /tmp/queue-bench.XXXXXX)}
here=$(dirname "$(realpath "$0")")
peer=${KX_PEER_FOLDER:-$here/../../shared/bench}
runs=${KX_BENCH_RUNS:-3}
jobs=4
cores=$(nproc)
mkdir -p "$work"
# shellcheck source-path=SCRIPTDIR source=bench-lib.sh
. "$here/bench-lib.sh"

make_sized_stack 256m
for ((k = 1; k < jobs; k++)); do
  [ -f "$work/stack256m-$k.tif" ] || cp "$work/stack256m.tif" "$work/stack256m-$k.tif"
done
inputs=("$work/stack256m.tif")
for ((k = 1; k < jobs; k++)); do inputs+=("$work/stack256m-$k.tif"); done
bytes=0
for input in "${inputs[@]}"; do
  bytes=$((bytes + $(bytes_of "$input")))
  cat "$input" > /dev/null
done

convert() { # INPUT INDEX CODE THREADS
  "$converter" --convert -i "$1" -o "$work/out-$2.vxf" --compression "$3" --threads "$4" > /dev/null ||
    { echo "failed: $1" >&2; exit 1; }
}

one_at_a_time() { # CODE
  for k in "${!inputs[@]}"; do convert "${inputs[$k]}" "$k" "$1" "$cores"; done
}

all_at_once() { # CODE
  local pids=() threads=$((cores / jobs > 1 ? cores / jobs : 1))
  for k in "${!inputs[@]}"; do
    convert "${inputs[$k]}" "$k" "$1" "$threads" &
    pids+=($!)
  done
  for pid in "${pids[@]}"; do wait "$pid"; done
}

printf "%-6s %-14s %8s %13s %7s  %s\n" code mode "median s" "range s" "MB/s" "load before each run"
for code in 2 0; do
  declare -A medians
  for mode in one_at_a_time all_at_once; do
    times=()
    loads=""
    for ((run = 0; run < runs; run++)); do
      rm -f "$work"/out-*.vxf
      loads+="$(load) "
      start=$(date +%s.%N)
      $mode "$code"
      times+=("$(awk -v s="$start" -v e="$(date +%s.%N)" 'BEGIN { printf "%.3f", e - s }')")
    done
    summarise "${times[@]}"
    medians[$mode]=$median
    printf "%-6s %-14s %8s %13s %7s  %s\n" "$code" "$mode" "$median" "$low-$high" \
      "$(rate "$bytes" "$median")" "$loads"
  done
  echo "code $code: $jobs jobs at once run at" \
    "$(ratio "${medians[one_at_a_time]}" "${medians[all_at_once]}")x the speed of one at a time"
done
rm -f "$work"/out-*.vxf
