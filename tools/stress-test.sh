#!/usr/bin/env bash
# Runs the ctest tests whose names match FILTER (a ctest -R expression) COUNT
# times, one run after another, while a busy loop runs on every core: a test
# that waits on the scheduling rather than on what it controls fails here.
# Prints the count of passes and fails when any run failed; the output of
# the failed runs is kept in BUILD/stress-test.log.
# Usage: tools/stress-test.sh FILTER COUNT [BUILD (default: build)]
set -euo pipefail
if [ $# -lt 2 ]; then
  echo "usage: $0 FILTER COUNT [BUILD]" >&2
  exit 2
fi
filter="$1" count="$2"
cd "$(dirname "$0")/.."
build="$(cd "${3:-build}" && pwd)"
log="$build/stress-test.log"
: >"$log"
# Listed first: grep -q would end the pipe early, which pipefail counts as a failure.
listed="$(cd "$build" && ctest -N -R "$filter")"
if ! grep -q '^ *Test *#' <<<"$listed"; then
  echo "No test matches $filter" >&2
  exit 2
fi

hogs=()
stop() { kill "${hogs[@]}" 2>/dev/null || true; }
trap stop EXIT
for _ in $(seq "$(nproc)"); do
  yes >/dev/null &
  hogs+=($!)
done

passes=0
for run in $(seq "$count"); do
  if output="$(cd "$build" && ctest --output-on-failure -R "$filter" 2>&1)"; then
    passes=$((passes + 1))
  else
    printf '=== run %s\n%s\n' "$run" "$output" >>"$log"
    echo "run $run failed" >&2
  fi
done
echo "$passes of $count runs passed ($filter, $(nproc) busy loops; load $(cut -d' ' -f1-3 /proc/loadavg))"
[ "$passes" -eq "$count" ]
