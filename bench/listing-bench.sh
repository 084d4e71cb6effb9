#!/bin/bash
# The main window's listing of 2,000 and 10,000 files on an idle machine and
# beside a CPU hog on every core (one busy loop per core, at the program's
# own priority, as a busy machine's other work): the whole addition and the
# drawing of the rows alone, with the 1-minute load average before and after
# each run. Busy, a figure may take up to twice its idle time.
#
# usage: listing-bench.sh BENCH_PROGRAM
#   BENCH_PROGRAM  kxMainWindowListingBench of a build (in its bin/)
set -euo pipefail

bench=$(realpath "${1:?usage: listing-bench.sh BENCH_PROGRAM}")
here=$(dirname "$(realpath "$0")")
# shellcheck source-path=SCRIPTDIR source=bench-lib.sh
. "$here/bench-lib.sh"
hogs=()
stop_hogs() {
  for pid in "${hogs[@]}"; do kill "$pid" 2> /dev/null || true; done
  hogs=()
}
trap stop_hogs EXIT

run() { # LABEL
  echo "== $1, load $(load)"
  QT_QPA_PLATFORM=offscreen "$bench" --benchmark_counters_tabular=true
  echo "== load after $(load)"
}

run idle
for ((core = 0; core < $(nproc); core++)); do
  (while :; do :; done) &
  hogs+=($!)
done
run "beside $(nproc) busy loops"
