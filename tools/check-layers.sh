#!/usr/bin/env bash
# Fails when a source includes a header of a layer above its own: lower
# layers never include higher ones (docs/DESIGN.md, "Layers and what each
# may link"). Each layer below names the folder it holds and the layers it
# includes directly; what those may include, it may too. A source's layer
# is the longest folder that holds it. Headers are included by bare names,
# which are unique in the repository. Tests and benchmarks stand above
# everything and are not checked.
set -euo pipefail
cd "$(dirname "$0")/.."

# folder: the layers it includes
LAYERS='
platform/exception:
platform/singleton:
platform/userfiles:
platform/crashreporter: platform/userfiles
core: platform/exception platform/singleton
system/log: core
system: system/log platform/userfiles
converter/protocol: core
converter/source: core
converter/limits:
converter/tiff: converter/source converter/protocol
converter/czi: converter/source converter/protocol
converter/lif: converter/source converter/protocol
converter/nd2: converter/source
converter/mrc: converter/source
converter/ics: converter/source
converter/lsm: converter/tiff
converter/oib: converter/tiff
converter/dv: converter/mrc
converter/formats: converter/tiff converter/czi converter/lif converter/nd2 converter/mrc converter/ics converter/lsm converter/oib converter/dv
converter/describe: converter/formats converter/protocol
converter/vxf: converter/source converter/limits
converter/convert: converter/vxf converter/formats converter/protocol converter/limits platform/userfiles
converter/main: converter/convert converter/describe
fileIO: system converter/protocol platform/crashreporter
queue: fileIO
application: queue
qt: system
web: system platform/crashreporter
gui: application qt web
'

declare -A direct reach
while IFS=: read -r layer below; do
  [ -n "$layer" ] && direct[$layer]="$below"
done <<<"$LAYERS"

# Every layer that `layer` reaches through its includes, itself included.
Reach() {
  local layer=$1 seen=" $1 " todo=($1) next
  while [ ${#todo[@]} -gt 0 ]; do
    next=${todo[0]}
    todo=("${todo[@]:1}")
    for below in ${direct[$next]}; do
      if [[ "$seen" != *" $below "* ]]; then
        seen+="$below "
        todo+=("$below")
      fi
    done
  done
  reach[$layer]=$seen
}
for layer in "${!direct[@]}"; do Reach "$layer"; done

# Sets `layer` to the layer of the file `$1`, or to "" when none holds it.
LayerOf() {
  local path=$1
  layer=""
  while [[ "$path" == */* ]]; do
    path=${path%/*}
    if [ -n "${direct[$path]+x}" ]; then
      layer=$path
      return
    fi
  done
}

declare -A headerPath
while read -r path; do headerPath[${path##*/}]=$path; done < <(git ls-files '*.h')

upward=0
sources=$(git ls-files '*.cpp' '*.h' | grep -v -E '^(tests|bench)/')
for source in $sources; do
  LayerOf "$source"
  if [ -z "$layer" ]; then
    echo "$source: in no layer of tools/check-layers.sh" >&2
    upward=$((upward + 1))
  fi
done
while IFS=: read -r source line header; do
  header=${header#*\"}
  header=${header%\"*}
  target=${headerPath[${header##*/}]:-}
  [ -n "$target" ] || continue
  LayerOf "$source"
  from=$layer
  LayerOf "$target"
  if [ -n "$from" ] && { [ -z "$layer" ] || [[ "${reach[$from]}" != *" $layer "* ]]; }; then
    echo "$source:$line: includes $target: $from may not include ${layer:-$target}" >&2
    upward=$((upward + 1))
  fi
done < <(echo "$sources" | xargs grep -n '^#include "')

if [ "$upward" -ne 0 ]; then
  echo "check-layers.sh: $upward include(s) against the layers" >&2
  exit 1
fi
