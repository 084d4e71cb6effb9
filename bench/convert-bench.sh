#!/bin/bash
# Whole-program conversion speed and memory, ours against the peer converter
# and against cp, measured in one run on the same inputs (page cache warm).
#
# usage: convert-bench.sh CONVERTER [WORK_FOLDER] [--with-4gib]
#   CONVERTER      the built VoximaConvert
#   WORK_FOLDER    where inputs and outputs go (default: a new folder in /tmp)
#   --with-4gib    also convert a 4 GiB stack for peak memory (slow to make)
# The peer and the stack maker come from KX_PEER_FOLDER (default: the shared
# bench folder next to the checkout). Needs setup-convert-bench.sh once.
set -euo pipefail

converter=$(realpath "${1:?usage: convert-bench.sh CONVERTER [WORK_FOLDER] [--with-4gib]}")
work=${2:-$(mktemp -d /tmp/convert-bench.XXXXXX)}
big=no
for argument in "$@"; do
  [ "$argument" = --with-4gib ] && big=yes
done
peer=${KX_PEER_FOLDER:-$(dirname "$(realpath "$0")")/../../shared/bench}
mkdir -p "$work"

# Runs a command under /usr/bin/time; prints "SECONDS PEAK_RSS_KIB".
measure() {
  /usr/bin/time -f "%e %M" -o "$work/time.txt" "$@" > /dev/null 2> "$work/stderr.txt" ||
    { echo "failed: $*" >&2; cat "$work/stderr.txt" >&2; exit 1; }
  cat "$work/time.txt"
}

make_stack() { # NAME X Y Z
  [ -f "$work/$1.tif" ] || /usr/bin/python3 "$peer/make-stack.py" "$work/$1.tif" "$2" "$3" "$4" > /dev/null
}

rate() { awk -v b="$1" -v s="$2" 'BEGIN { printf "%.0f", (s > 0 ? b / 1e6 / s : 0) }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }'; }

printf "%-12s %-22s %9s %9s %12s\n" input run seconds "MB/s" "peak RSS MiB"
bench_one() { # NAME
  local input="$work/$1.tif" bytes
  bytes=$(stat -c %s "$input")
  cat "$input" > /dev/null
  local row
  declare -A seconds
  for run in ours-gzip2 peer-gzip2 ours-none cp; do
    rm -f "$work/out.vxf" "$work/out.h5" "$work/copy.tif"
    case $run in
      ours-gzip2) row=$(measure "$converter" --convert -i "$input" -o "$work/out.vxf" --compression 2) ;;
      peer-gzip2) row=$(measure /usr/bin/python3 "$peer/peer-convert.py" "$input" "$work/out.h5" 2) ;;
      ours-none) row=$(measure "$converter" --convert -i "$input" -o "$work/out.vxf" --compression 0) ;;
      cp) row=$(measure cp "$input" "$work/copy.tif") ;;
    esac
    seconds[$run]=${row% *}
    printf "%-12s %-22s %9s %9s %12s\n" "$1" "$run" "${row% *}" "$(rate "$bytes" "${row% *}")" \
      "$((${row#* } / 1024))"
  done
  echo "$1: ours is $(ratio "${seconds[peer-gzip2]}" "${seconds[ours-gzip2]}")x the peer at gzip 2;" \
    "ours at compression 0 runs at $(awk -v c="${seconds[cp]}" -v o="${seconds[ours-none]}" \
    'BEGIN { printf "%.0f", (o > 0 ? 100 * c / o : 0) }') % of cp speed"
  rm -f "$work/out.vxf" "$work/out.h5" "$work/copy.tif"
}

make_stack stack256m 1024 1024 128
bench_one stack256m
make_stack stack1g 1024 1024 512
bench_one stack1g
if [ $big = yes ]; then
  make_stack stack4g 2048 2048 512
  row=$(measure "$converter" --convert -i "$work/stack4g.tif" -o "$work/out.vxf" --compression 2)
  echo "stack4g: ours at gzip 2 in ${row% *} s, peak RSS $((${row#* } / 1024)) MiB"
  rm -f "$work/out.vxf"
fi
