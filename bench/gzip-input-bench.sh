#!/bin/bash
# Deflate-compressed ND2 and ICS inputs against their references, in one
# run: zlib ND2 frames against the same frames raw, and a gzip ICS whose
# channels lie inside its planes against the same pixels stored channels
# outermost. The inputs (noise over a smooth image, compressing about
# 1.3 : 1 as ND2 frames and 1.5 : 1 as gzip ICS) are made by
# make-gzip-inputs.py.
#
# usage: gzip-input-bench.sh CONVERTER... [-- WORK_FOLDER]
#   CONVERTER      built VoximaConvert programs, e.g. a build before and
#                  after a change, each measured on the same inputs
# KX_BENCH_SIDE the plane side (default 512), KX_BENCH_TIMES the ND2 time
# points (default 2), KX_BENCH_PLANES the planes (default 32),
# KX_BENCH_CHANNELS the channels (default 8), KX_BENCH_RUNS runs per figure
# (default 3), KX_BENCH_THREADS the threads (default 6). Every figure is the
# median of its runs, taken in rounds of every input and converter in turn,
# with the largest peak RSS and the 1-minute load average before each run:
# on a loaded machine the ratios to the reference are what can be compared.
set -euo pipefail

here=$(dirname "$(realpath "$0")")
# shellcheck source-path=SCRIPTDIR source=bench-lib.sh
. "$here/bench-lib.sh"

read_converters "usage: gzip-input-bench.sh CONVERTER... [-- WORK_FOLDER]" gzip-input-bench "$@"
side=${KX_BENCH_SIDE:-512}
points=${KX_BENCH_TIMES:-2}
planes=${KX_BENCH_PLANES:-32}
channels=${KX_BENCH_CHANNELS:-8}
runs=${KX_BENCH_RUNS:-3}
threads=${KX_BENCH_THREADS:-6}

[ -f "$work/inside.ics" ] || /usr/bin/python3 "$here/make-gzip-inputs.py" "$work" "$side" "$points" "$planes" \
  "$channels"
# Each input, then its reference.
inputs="raw.nd2 zlib.nd2 outermost.ics inside.ics"
declare -A reference=([zlib.nd2]=raw.nd2 [inside.ics]=outermost.ics)
cat "$work"/*.nd2 "$work"/*.ids > /dev/null

echo "${side} x ${side} x ${planes} planes of ${channels} 16-bit channels (ND2: ${points} time points)," \
  "${threads} threads, ${runs} runs each; $(nproc) CPUs"
for ((k = 0; k < ${#converters[@]}; k++)); do
  echo "converter #$((k + 1)): ${converters[k]}"
done
printf "%-14s %-9s %10s %8s %7s %8s  %s\n" input converter bytes "s" "MiB" "x ref" "load before each run"
declare -A seconds peaks loadlist
convert_in_rounds "$inputs" --threads "$threads"
declare -A medians
for ((k = 0; k < ${#converters[@]}; k++)); do
  for input in $inputs; do
    # shellcheck disable=SC2086
    summarise ${seconds[$k.$input]}
    medians[$k.$input]=$median
    against=${reference[$input]:-}
    # An ICS's pixels lie in its .ids.
    data=$work/$input
    [ "${input##*.}" != ics ] || data=$work/${input%.ics}.ids
    printf "%-14s %-9s %10s %8s %7s %8s  %s\n" "$input" "#$((k + 1))" "$(bytes_of "$data")" "$median" \
      "${peaks[$k.$input]}" "$([ -n "$against" ] && ratio "$median" "${medians[$k.$against]}" || echo -)" \
      "${loadlist[$k.$input]}"
  done
done
echo "load after: $(cat /proc/loadavg)"
