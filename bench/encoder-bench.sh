#!/bin/bash
# The writer's deflate encoders against zlib, per compression code, on the
# writer's own chunks: the bench stacks and every TIFF of the shared test
# data, each converted once with compression 0 and handed to
# kxVxfEncoderBench, which prints MB/s and size ratios and fails when the
# chosen encoder's output is more than 2 % larger than zlib's at a code.
#
# usage: encoder-bench.sh CONVERTER [WORK_FOLDER]
# KX_BENCH_SIZES the stacks (default "256m 1g"); KX_ENCODER_EVERY the share
# of a stack's chunks that is encoded (every K-th, default 4: zlib's high
# levels are slow). The stack maker comes from KX_PEER_FOLDER and the test
# data from KX_TESTDATA_FOLDER (defaults: the shared folders next to the
# checkout); the benchmark from KX_ENCODER_BENCH (default: the converter's
# build).
set -euo pipefail

usage="usage: encoder-bench.sh CONVERTER [WORK_FOLDER]"
converter=$(realpath "${1:?$usage}")
work=${2:-$(mktemp -d /tmp/encoder-bench.XXXXXX)}
here=$(dirname "$(realpath "$0")")
peer=${KX_PEER_FOLDER:-$here/../../shared/bench}
testdata=${KX_TESTDATA_FOLDER:-$here/../../shared/testdata}
sizes=${KX_BENCH_SIZES:-256m 1g}
every=${KX_ENCODER_EVERY:-4}
bench=$(realpath "${KX_ENCODER_BENCH:-$(dirname "$converter")/../bench/kxVxfEncoderBench}")
mkdir -p "$work/testdata"
# shellcheck source-path=SCRIPTDIR source=bench-lib.sh
. "$here/bench-lib.sh"

uncompressed() { # INPUT OUTPUT
  [ -f "$2" ] || "$converter" --convert -i "$1" -o "$2" --compression 0 > /dev/null
}

status=0
echo "load before: $(cat /proc/loadavg)"
for size in $sizes; do
  make_sized_stack "$size"
  uncompressed "$work/stack$size.tif" "$work/stack$size.vxf"
  "$bench" --every "$every" "$work/stack$size.vxf" || status=1
done
# Files the converter refuses (the malformed ones among them) are left out.
n=0
while IFS= read -r -d '' input; do
  n=$((n + 1))
  uncompressed "$input" "$work/testdata/$n.vxf" 2> /dev/null || rm -f "$work/testdata/$n.vxf"
done < <(find "$testdata" -type f \( -name '*.tif' -o -name '*.tiff' \) -print0 | sort -z)
"$bench" "$work/testdata" || status=1
echo "load after: $(cat /proc/loadavg)"
exit $status
