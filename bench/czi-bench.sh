#!/bin/bash
# CZI reading speed and memory: describing a file of a million subblocks
# (directory and metadata only), and converting a mosaic wider than
# 100,000 px, uncompressed and zstd1, beside the same pixels as an
# uncompressed TIFF, in one run on the same machine (page cache warm).
#
# usage: czi-bench.sh CONVERTER [WORK_FOLDER]
# KX_BENCH_RUNS runs per figure (default 3), KX_CZI_WIDTH the mosaic's width
# (default 102400; 1024 rows of 1024 x 1024 tiles), KX_CZI_SUBBLOCKS the
# subblocks of the large directory (default 1000000). Every figure is the
# median of its runs with their range, and the 1-minute load average
# (/proc/loadavg) before each run.
set -euo pipefail

usage="usage: czi-bench.sh CONVERTER [WORK_FOLDER]"
converter=$(realpath "${1:?$usage}")
work=${2:-$(mktemp -d /tmp/czi-bench.XXXXXX)}
here=$(dirname "$(realpath "$0")")
runs=${KX_BENCH_RUNS:-3}
width=${KX_CZI_WIDTH:-102400}
subblocks=${KX_CZI_SUBBLOCKS:-1000000}
mkdir -p "$work"
# shellcheck source-path=SCRIPTDIR source=bench-lib.sh
. "$here/bench-lib.sh"

make_czi() { # NAME ARGUMENTS...
  [ -f "$work/$1" ] || /usr/bin/python3 "$here/make-czi.py" "${@:2}"
}
make_czi many.czi directory "$work/many.czi" "$subblocks"
make_czi plain.czi mosaic "$work/plain.czi" "$work/plain.tif" "$width" 1024 1024 none
make_czi zstd.czi mosaic "$work/zstd.czi" - "$width" 1024 1024 zstd1

row() { # INPUT RUN
  printf "%-10s %-9s %8s %15s %8s  %s\n" "$1" "$2" "$median" "$low-$high" "$rss" "$loads"
}
printf "%-10s %-9s %8s %15s %8s  %s\n" input run "median s" "range s" "RSS MiB" "load before each run"

cat "$work/many.czi" > /dev/null
measure : "$converter" -d -l none -i "$work/many.czi"
row "${subblocks}sb" describe
describe=$median

clean() { rm -f "$work/out.vxf" && sync; }
declare -A seconds
for input in plain.tif plain.czi zstd.czi; do
  cat "$work/$input" > /dev/null
  measure clean "$converter" --convert -i "$work/$input" -o "$work/out.vxf"
  row "$input" convert
  seconds[$input]=$median
done
echo
echo "describe: $(ratio "$describe" "$((subblocks / 100000))") s per 100,000 subblocks"
echo "plain.czi / plain.tif: $(ratio "${seconds[plain.czi]}" "${seconds[plain.tif]}")"
echo "zstd.czi / plain.tif: $(ratio "${seconds[zstd.czi]}" "${seconds[plain.tif]}")"
