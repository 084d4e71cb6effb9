#!/bin/bash
# Conversion speed of the DV, MRC and ICS readers against the same pixels as
# an uncompressed TIFF, in one run on the same machine (page cache warm):
# each format's median seconds beside the TIFF's, their ratio, and the
# 1-minute load average before each run. Also the time of describing each
# large file, which reads its header only.
#
# usage: raw-formats-bench.sh CONVERTER [WORK_FOLDER]
#   CONVERTER      the built VoximaConvert
#   WORK_FOLDER    where inputs and outputs go (default: a new folder in /tmp)
# KX_BENCH_RUNS runs per figure (default 3); KX_BENCH_SHAPE "X Y Z C" of the
# volume (default "1024 1024 128 2": 512 MiB of 16-bit samples).
set -euo pipefail

usage="usage: raw-formats-bench.sh CONVERTER [WORK_FOLDER]"
converter=$(realpath "${1:?$usage}")
work=${2:-$(mktemp -d /tmp/raw-formats-bench.XXXXXX)}
here=$(dirname "$(realpath "$0")")
runs=${KX_BENCH_RUNS:-3}
read -r x y z c <<< "${KX_BENCH_SHAPE:-1024 1024 128 2}"
mkdir -p "$work"
# shellcheck source-path=SCRIPTDIR source=bench-lib.sh
. "$here/bench-lib.sh"

[ -f "$work/stack.ids" ] || /usr/bin/python3 "$here/make-raw-formats.py" "$work" "$x" "$y" "$z" "$c"
clean() { rm -f "$work/out.vxf" && sync; }

convert_seconds() { # INPUT
  cat "$1" > /dev/null
  measure clean "$converter" --convert -i "$1" -o "$work/out.vxf" --compression 2
}

echo "volume $x x $y x $z x $c channels, 16-bit; $runs runs per figure, compression 2"
printf "%-6s %10s %10s %9s %9s %7s %8s  %s\n" input "median s" "TIFF s" ratio "MB/s" "RSS MiB" \
  "describe" "load before each run (format, then TIFF)"
for format in dv mrc ics; do
  input="$work/stack.$format"
  # ICS keeps its samples in the .ids beside the header.
  bytes=$(bytes_of "${input%.ics}$([ "$format" = ics ] && echo .ids)")
  convert_seconds "$input"
  ours=$median ours_rss=$rss ours_loads=$loads
  convert_seconds "$work/stack.tif"
  tiff=$median tiff_loads=$loads
  runs_saved=$runs runs=5
  measure : "$converter" -d -l none -i "$input"
  describe=$median runs=$runs_saved
  printf "%-6s %10s %10s %9s %9s %7s %7ss  %s| %s\n" "$format" "$ours" "$tiff" "$(ratio "$ours" "$tiff")" \
    "$(rate "$bytes" "$ours")" "$ours_rss" "$describe" "$ours_loads" "$tiff_loads"
done
clean
