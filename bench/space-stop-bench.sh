#!/bin/bash
# The conversion queue against small disks (kxSpaceStopBench): how long a
# conversion that cannot fit, 200 MiB of noise into 48 MiB, takes to fail
# alone and through the queue (with a worker per core, the program's
# default), at the default code 2 and at code 6, and in the window from
# Start All (at the program's default code); and in how many of
# KX_BENCH_RUNS runs (default 20) a 0.5 MiB stack that fits is not
# written beside a 20 MiB noise stack, both into 8 MiB. Each disk is a tmpfs
# in a mount namespace of the script's own. With --busy, a CPU hog runs on
# every core meanwhile, as on a machine shared with builds.
#
# usage: space-stop-bench.sh BUILD_FOLDER [WORK_FOLDER] [--busy]
set -euo pipefail

build=$(realpath "${1:?usage: space-stop-bench.sh BUILD_FOLDER [WORK_FOLDER] [--busy]}")
work=${2:-$(mktemp -d -t space-stop-bench.XXXXXX)}
busy=${3:-}
[ "$work" = --busy ] && { busy=--busy; work=$(mktemp -d -t space-stop-bench.XXXXXX); }
here=$(dirname "$(realpath "$0")")
mkdir -p "$work"
work=$(realpath "$work")

# Runs again in a private mount namespace (as root, or mapped to it).
if [ -z "${KX_SPACE_BENCH_INSIDE:-}" ]; then
  flags=(--mount)
  [ "$(id -u)" -ne 0 ] && flags+=(--map-root-user)
  exec env KX_SPACE_BENCH_INSIDE=1 unshare "${flags[@]}" "$0" "$build" "$work" ${busy:+"$busy"}
fi
mount --make-rprivate /

for stack in "noise200 1024 1024 100" "noise20 1024 1024 10" "small 512 512 1"; do
  read -r name x y z <<< "$stack"
  [ -f "$work/$name.tif" ] || /usr/bin/python3 "$here/make-noise-stack.py" "$work/$name.tif" "$x" "$y" "$z"
done
cat "$work"/*.tif > /dev/null
mkdir -p "$work/disk48" "$work/disk8"
mount -t tmpfs -o size=48m none "$work/disk48"
mount -t tmpfs -o size=8m none "$work/disk8"

hogs=()
if [ "$busy" = --busy ]; then
  for ((core = 0; core < $(nproc); core++)); do
    (while :; do :; done) &
    hogs+=($!)
  done
fi
echo "load before: $(cut -d' ' -f1-3 /proc/loadavg), cores $(nproc)${busy:+, a hog on every core}"
for code in 2 6; do
  echo "code $code:"
  "$build/bin/kxSpaceStopBench" stop "$build/bin/VoximaConvert" "$work/disk48" "$work/noise200.tif" 5 $code
done
echo "window:"
QT_QPA_PLATFORM=offscreen "$build/bin/kxSpaceStopBench" window "$work/disk48" "$work/noise200.tif" 5 2>&1 |
  grep -E "^(window|median)"
"$build/bin/kxSpaceStopBench" beside "$build/bin/VoximaConvert" "$work/disk8" "$work/noise20.tif" \
  "$work/small.tif" "${KX_BENCH_RUNS:-20}" || true
[ ${#hogs[@]} -eq 0 ] || kill "${hogs[@]}"
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
