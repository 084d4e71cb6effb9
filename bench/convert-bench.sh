#!/bin/bash
# Whole-program conversion speed and memory at compression 2, 6 and 0, ours
# against the peer converter, against cp followed by sync of the copy, and
# against zlib deflating the same input on as many threads as ours compresses
# with; measured in one run on the same inputs (page cache warm).
#
# usage: convert-bench.sh CONVERTER [WORK_FOLDER] [--with-4gib]
#   CONVERTER      the built VoximaConvert
#   WORK_FOLDER    where inputs and outputs go (default: a new folder in /tmp)
#   --with-4gib    also convert a 4 GiB stack for peak memory (slow to make)
# KX_BENCH_RUNS runs per figure (default 3), KX_BENCH_THREADS the converter's
# thread counts (default "1 4 8"), KX_BENCH_SIZES the stacks (default
# "256m 1g"). Every figure is the median of its runs with their range, and
# the 1-minute load average (/proc/loadavg) before each run: on a loaded
# machine the ratios are what can be compared, not the seconds.
# The peer and the stack maker come from KX_PEER_FOLDER (default: the shared
# bench folder next to the checkout), the zlib limit from KX_ZLIB_LIMIT
# (default: kxZlibLimit of the converter's build). Needs
# setup-convert-bench.sh once.
set -euo pipefail

usage="usage: convert-bench.sh CONVERTER [WORK_FOLDER] [--with-4gib]"
converter=$(realpath "${1:?$usage}")
work=$(mktemp -d /tmp/convert-bench.XXXXXX)
[ $# -ge 2 ] && [ "$2" != --with-4gib ] && work=$2
big=no
for argument in "$@"; do
  [ "$argument" = --with-4gib ] && big=yes
done
here=$(dirname "$(realpath "$0")")
peer=${KX_PEER_FOLDER:-$here/../../shared/bench}
runs=${KX_BENCH_RUNS:-3}
thread_counts=${KX_BENCH_THREADS:-1 4 8}
sizes=${KX_BENCH_SIZES:-256m 1g}
python=/usr/bin/python3
zlib_limit=$(realpath "${KX_ZLIB_LIMIT:-$(dirname "$converter")/../bench/kxZlibLimit}")
mkdir -p "$work"
# shellcheck source-path=SCRIPTDIR source=bench-lib.sh
. "$here/bench-lib.sh"

# One table row; MB/s is of the input.
row() { # INPUT RUN THREADS BYTES
  printf "%-9s %-12s %7s %8s %15s %7s %8s  %s\n" "$1" "$2" "$3" "$median" "$low-$high" \
    "$(rate "$4" "$median")" "$rss" "$loads"
}

# Syncs too: the peer leaves its output to the kernel's writeback, which
# would otherwise land in the next run's time.
clean() { rm -f "$work/out.vxf" "$work/out.h5" "$work/copy.tif" && sync; }

bench_one() { # NAME
  local input="$work/$1.tif" bytes pyramid threads
  bytes=$(bytes_of "$input")
  cat "$input" > /dev/null
  declare -A seconds
  echo
  printf "%-9s %-12s %7s %8s %15s %7s %8s  %s\n" input run threads "median s" "range s" "MB/s" "RSS MiB" \
    "load before each run"

  measure clean sh -c 'cp "$1" "$2" && sync "$2"' cp "$input" "$work/copy.tif"
  seconds[cp]=$median
  row "$1" cp+sync 1 "$bytes"

  measure clean "$python" "$peer/peer-convert.py" "$input" "$work/out.h5" 2
  seconds[peer]=$median
  row "$1" peer-gzip2 1 "$bytes"

  for threads in $thread_counts; do
    measure clean "$zlib_limit" "$input" "$threads"
    # The tool times the deflate alone; its own figure replaces the process's.
    summarise $(cut -d' ' -f1 "$work/stdout.txt")
    seconds[zlib$threads]=$median
    row "$1" zlib-2 "$threads" "$bytes"

    measure clean "$converter" --convert -i "$input" -o "$work/out.vxf" --compression 2 --threads "$threads"
    seconds[gzip$threads]=$median
    row "$1" ours-gzip2 "$threads" "$bytes"

    measure clean "$converter" --convert -i "$input" -o "$work/out.vxf" --compression 6 --threads "$threads"
    seconds[gzip6_$threads]=$median
    row "$1" ours-gzip6 "$threads" "$bytes"

    measure clean "$converter" --convert -i "$input" -o "$work/out.vxf" --compression 0 --threads "$threads"
    seconds[none$threads]=$median
    pyramid=$(ratio "$(bytes_of "$work/out.vxf")" "$bytes")
    row "$1" ours-none "$threads" "$bytes"
  done
  clean

  echo "$1: the pyramid makes ${pyramid}x the input's bytes"
  for threads in $thread_counts; do
    # ours deflates the pyramid's bytes, zlib the input's alone.
    echo "$1, $threads threads: gzip 2 at" \
      "$(ratio "$(awk -v z="${seconds[zlib$threads]}" -v p="$pyramid" 'BEGIN { print z * p }')" \
        "${seconds[gzip$threads]}") of zlib level 2 on $threads threads," \
      "$(ratio "${seconds[peer]}" "${seconds[gzip$threads]}")x the peer" \
      "and $(ratio "${seconds[gzip$threads]}" "${seconds[none$threads]}") of compression 0's time;" \
      "gzip 6 at $(ratio "${seconds[peer]}" "${seconds[gzip6_$threads]}")x the peer;" \
      "compression 0 at $(ratio "$(awk -v c="${seconds[cp]}" -v p="$pyramid" 'BEGIN { print c * p }')" \
        "${seconds[none$threads]}") of cp+sync (pyramid bytes counted)"
  done
}

for size in $sizes; do
  make_sized_stack "$size" && bench_one "stack$size"
done
if [ $big = yes ]; then
  make_stack stack4g 2048 2048 512
  runs=1
  measure clean "$converter" --convert -i "$work/stack4g.tif" -o "$work/out.vxf" --compression 2
  echo "stack4g: ours at gzip 2 in $median s, peak RSS $rss MiB, load $loads"
  measure clean "$converter" --convert -i "$work/stack4g.tif" -o "$work/out.vxf" --compression 0
  echo "stack4g: ours at compression 0 in $median s, peak RSS $rss MiB, load $loads"
  clean
fi
