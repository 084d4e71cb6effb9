#!/bin/bash
# Conversion speed of the uncompressed microscopy formats against the TIFF
# path: the same 16-bit pixels (1024 x 1024, 64 Z, 2 channels: 256 MiB) as a
# TIFF stack, a Zeiss LSM, an Olympus OIB and an Olympus OIF folder, each
# converted without compression in one run (page cache warm), so that the
# readers are what differ. The formats take turns in every round, so that a
# change of the machine's load falls on all of them alike.
#
# usage: lsm-oib-bench.sh CONVERTER [WORK_FOLDER]
#   CONVERTER      the built VoximaConvert
#   WORK_FOLDER    where inputs and outputs go (default: a new folder in /tmp)
# KX_BENCH_RUNS runs per figure (default 3). Every figure is the median of its
# runs with their range, and the 1-minute load average (/proc/loadavg) before
# each run: on a loaded machine the ratios are what can be compared.
set -euo pipefail

usage="usage: lsm-oib-bench.sh CONVERTER [WORK_FOLDER]"
converter=$(realpath "${1:?$usage}")
work=${2:-$(mktemp -d /tmp/lsm-oib-bench.XXXXXX)}
here=$(dirname "$(realpath "$0")")
rounds=${KX_BENCH_RUNS:-3}
# measure() times one run per call; the rounds are ours.
runs=1
mkdir -p "$work"
# shellcheck source-path=SCRIPTDIR source=bench-lib.sh
. "$here/bench-lib.sh"

[ -f "$work/stack.oib" ] || /usr/bin/python3 "$here/make-microscopy-bench-files.py" "$work" 1024 1024 64 2
bytes=$(bytes_of "$work/stack.tif")
clean() { rm -f "$work/out.vxf" && sync; }

formats="tif lsm oib oif"
for format in $formats; do
  cat "$work/stack.$format" > /dev/null
  [ "$format" = oif ] && cat "$work/stack.oif.files/"* > /dev/null
done
declare -A seconds peak loadsOf
for ((round = 0; round < rounds; round++)); do
  for format in $formats; do
    measure clean "$converter" --convert -i "$work/stack.$format" -o "$work/out.vxf" --compression 0
    seconds[$format]+="$median "
    peak[$format]=$((rss > ${peak[$format]:-0} ? rss : ${peak[$format]:-0}))
    loadsOf[$format]+=$loads
  done
done

printf "%-12s %8s %13s %7s %8s %7s  %s\n" input "median s" "range s" "MB/s" "RSS MiB" "/ TIFF" \
  "load before each run"
for format in $formats; do
  # shellcheck disable=SC2086
  summarise ${seconds[$format]}
  [ "$format" = tif ] && tiff=$median
  printf "%-12s %8s %13s %7s %8s %7s  %s\n" "stack.$format" "$median" "$low-$high" "$(rate "$bytes" "$median")" \
    "${peak[$format]}" "$(ratio "$median" "$tiff")" "${loadsOf[$format]}"
done
