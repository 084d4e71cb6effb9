#!/bin/bash
# How long describing a CZI takes, from the page cache and from the disk:
# a mosaic of 16,384 subblocks of 128 KiB (2 GiB, 128 x 128 tiles of
# 256 x 256 Gray16) and any CZI files given. Describing reads the directory
# in large pieces and only the subblock headers of the entries that look
# damaged, each a read of its own; this is what reading them costs.
#
# usage: czi-describe-bench.sh CONVERTER [WORK_FOLDER [CZI...]]
# KX_BENCH_RUNS runs per figure (default 5). The cold figures need the
# right to write /proc/sys/vm/drop_caches (root) and are left out without
# it. Every figure is the median of its runs with their range, and the
# 1-minute load average before each run.
set -euo pipefail

usage="usage: czi-describe-bench.sh CONVERTER [WORK_FOLDER [CZI...]]"
converter=$(realpath "${1:?$usage}")
work=${2:-$(mktemp -d /tmp/czi-describe-bench.XXXXXX)}
here=$(dirname "$(realpath "$0")")
runs=${KX_BENCH_RUNS:-5}
mkdir -p "$work"
# shellcheck source-path=SCRIPTDIR source=bench-lib.sh
. "$here/bench-lib.sh"

mosaic="$work/mosaic16384.czi"
[ -f "$mosaic" ] || /usr/bin/python3 "$here/make-czi.py" mosaic "$mosaic" - 32768 32768 256 none

cold=false
[ -w /proc/sys/vm/drop_caches ] && cold=true
printf "%-40s %-6s %8s %15s  %s\n" input cache "median s" "range s" "load before each run"
for input in "$mosaic" "${@:3}"; do
  cat "$input" > /dev/null
  measure : "$converter" -d -l none -i "$input"
  printf "%-40s %-6s %8s %15s  %s\n" "$(basename "$input")" page "$median" "$low-$high" "$loads"
  if $cold; then
    measure "sync; echo 3 > /proc/sys/vm/drop_caches" "$converter" -d -l none -i "$input"
    printf "%-40s %-6s %8s %15s  %s\n" "$(basename "$input")" disk "$median" "$low-$high" "$loads"
  fi
done
