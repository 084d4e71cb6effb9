#!/usr/bin/env bash
# Fails when a source includes a file of a layer above its own, or a CMake
# target holds a source or links a target of a layer above its own: lower
# layers never include, compile or link higher ones (docs/DESIGN.md, "Layers
# and what each may link"). Each layer below names the folder it holds and the
# layers it includes and links directly; what those may include, it may too. A
# file's layer is the longest folder that holds it; a target's is the lowest
# of its sources' (the one of its first source in the tree, or of a later one
# that the first may include), else the one of the folder whose CMake file
# makes it, so a source of a higher layer is named wherever it stands in the
# list. A code file in no layer (a test's) is no source of a checked target
# either. Included files are found by bare name, whatever their extension and
# whether the name is quoted or bracketed; names are unique in the repository.
# An include through a macro cannot be followed and is refused. The links are
# the ones CMake resolves, so the tree must configure: it needs the packages
# of tools/install-deps.sh. Tests and benchmarks stand above everything and
# are not checked.
set -euo pipefail -o noglob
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

upward=0
# Reports what stands against the layers.
Refuse() {
  echo "$1" >&2
  upward=$((upward + 1))
}

# The links as CMake resolves them, however they are written (a command, a
# property, a variable, a generator expression, a function of ours, any CMake
# file of the tree): the tree is configured in a scratch folder for every
# configuration type. The links are the edges of CMake's graphviz output, less
# the dependencies of add_dependencies, which order the build only; the
# targets, their folders, their sources and those dependencies come from the
# file API's codemodel (tools/layer-targets.cmake), and the place of a link
# from CMake's trace of the tree's own files. A tree that does not configure,
# or a link to a bare name that is no target, cannot be placed and is
# refused. The configuring, most of the check's time, runs while the includes
# are read.
scratch=$(mktemp -d)
trap 'wait; rm -rf "$scratch"' EXIT
mkdir -p "$scratch/.cmake/api/v1/query"
touch "$scratch/.cmake/api/v1/query/codemodel-v2"
printf 'set(GRAPHVIZ_GENERATE_PER_TARGET FALSE)\nset(GRAPHVIZ_GENERATE_DEPENDERS FALSE)\n' \
  >"$scratch/CMakeGraphVizOptions.cmake"
traced=()
while read -r file; do traced+=("--trace-source=$file"); done < <(git ls-files 'CMakeLists.txt' '*/CMakeLists.txt' '*.cmake')
configure=""
if command -v cmake >/dev/null; then
  {
    cmake -S . -B "$scratch" -G "Ninja Multi-Config" "-DCMAKE_CONFIGURATION_TYPES=Debug;Release;RelWithDebInfo;MinSizeRel" \
      --graphviz="$scratch/links.dot" --trace-expand --trace-format=json-v1 --trace-redirect="$scratch/trace.json" \
      "${traced[@]}" && cmake "-DBUILD=$scratch" "-DOUTPUT=$scratch/targets.txt" -P tools/layer-targets.cmake
  } >"$scratch/configure.log" 2>&1 &
  configure=$!
fi

declare -A filePath
while read -r path; do filePath[${path##*/}]=$path; done < <(git ls-files)

code='\.(c|cc|cpp|cxx|h|hh|hpp|hxx|inl|ipp|tpp|tcc)$'
sources=$(git ls-files | grep -E "$code" | grep -v -E '^(tests|bench)/' || true)
for source in $sources; do
  LayerOf "$source"
  [ -n "$layer" ] || Refuse "$source: in no layer of tools/check-layers.sh"
done
directive='^[[:space:]]*#[[:space:]]*(include|include_next|import)([^[:alnum:]_]|$)'
while IFS=: read -r source line text; do
  [[ "$text" =~ ^[[:space:]]*#[[:space:]]*[a-z_]+[[:space:]]*(.*)$ ]]
  operand=${BASH_REMATCH[1]}
  case $operand in
  \"*) header=${operand#\"} && header=${header%%\"*} ;;
  \<*) header=${operand#<} && header=${header%%>*} ;;
  *)
    Refuse "$source:$line: includes through the macro ${operand%%[[:space:]]*}, which the check cannot follow"
    continue
    ;;
  esac
  target=${filePath[${header##*/}]:-}
  [ -n "$target" ] || continue
  LayerOf "$source"
  from=$layer
  LayerOf "$target"
  if [ -n "$from" ] && { [ -z "$layer" ] || [[ "${reach[$from]}" != *" $layer "* ]]; }; then
    Refuse "$source:$line: includes $target: $from may not include ${layer:-$target}"
  fi
done < <(echo "$sources" | xargs -r grep -Hn -E "$directive" || true)

if [ -z "$configure" ] || ! wait "$configure"; then
  cat "$scratch/configure.log" >&2
  echo "check-layers.sh: the CMake tree does not configure, so its links cannot be read" \
    "(tools/install-deps.sh installs what it needs)" >&2
  exit 1
fi

declare -A targetLayer targetPlace targetSources order
while IFS=$'\t' read -r kind name a b c d; do
  case $kind in
  target)
    type=$a folder=$b first=$c place=$d
    [ "$type" != UTILITY ] || continue
    layer=""
    [ -z "$first" ] || LayerOf "$first"
    [ -n "$layer" ] || LayerOf "$folder/CMakeLists.txt"
    targetLayer[$name]=$layer
    targetPlace[$name]=$place
    [ -n "$layer" ] || Refuse "$place: $name: in no layer of tools/check-layers.sh"
    ;;
  source) targetSources[$name]+="$a"$'\n' ;;
  order) order[$name $a]=1 ;;
  esac
done < <(sort -u "$scratch/targets.txt")

# A target takes the lowest layer of its sources; a source of a layer it
# does not reach, or a code file in no layer, is refused.
for name in $(printf '%s\n' "${!targetLayer[@]}" | sort); do
  lowest=${targetLayer[$name]}
  [ -n "$lowest" ] || continue
  held=${targetSources[$name]:-}
  while read -r source; do
    LayerOf "$source"
    [[ -z "$layer" || "${reach[$lowest]}" != *" $layer "* ]] || lowest=$layer
  done <<<"$held"
  targetLayer[$name]=$lowest
  while read -r source; do
    [ -n "$source" ] || continue
    LayerOf "$source"
    if [ -n "$layer" ] && [[ "${reach[$lowest]}" != *" $layer "* ]]; then
      Refuse "${targetPlace[$name]}: $name holds $source: $lowest may not hold $layer"
    elif [ -z "$layer" ] && [[ "$source" =~ $code ]]; then
      Refuse "${targetPlace[$name]}: $name holds $source: $lowest may not hold $source"
    fi
  done <<<"$held"
done

# Sets `place` to where the link from `$1` to `$2` is written: the first
# traced command that sets a link of $1 naming $2, at the call of the
# outermost function it lies in; else where $1 is made.
PlaceOf() {
  local name=$1 target=$2 line cmd args outer=""
  local word='(^|[^A-Za-z0-9_.+-])'"$target"'([^A-Za-z0-9_.+-]|$)'
  local call='"file":"([^"]*)","frame":1,.*"line":([0-9]+)'
  place=${targetPlace[$name]}
  while read -r line; do
    if [[ "$line" =~ $call ]]; then
      outer="${BASH_REMATCH[1]#"$PWD/"}:${BASH_REMATCH[2]}"
    fi
    [[ "$line" =~ ^\{\"args\":\[(.*)\],\"cmd\":\"([a-z_]+)\" ]] || continue
    args=${BASH_REMATCH[1]} cmd=${BASH_REMATCH[2]}
    case $cmd in
    target_link_libraries | set_target_properties) [[ "$args" == \"$name\"* ]] || continue ;;
    set_property) [[ "$args" == *\"$name\"* && "$args" == *LINK_LIBRARIES* ]] || continue ;;
    *) continue ;;
    esac
    if [[ "$args" =~ $word ]]; then
      place=$outer
      return
    fi
  done <"$scratch/trace.json"
}

declare -A node
while read -r line; do
  if [[ "$line" =~ ^\"(node[0-9]+)\"\ \[\ label\ =\ \"(.*)\",\ shape ]]; then
    node[${BASH_REMATCH[1]}]=${BASH_REMATCH[2]}
  elif [[ "$line" =~ ^\"(node[0-9]+)\"\ -\>\ \"(node[0-9]+)\" ]]; then
    name=${node[${BASH_REMATCH[1]}]} target=${node[${BASH_REMATCH[2]}]}
    from=${targetLayer[$name]:-}
    [[ -n "$from" && -z "${order[$name $target]:-}" ]] || continue
    if [ -z "${targetLayer[$target]+x}" ]; then
      # Imported targets carry "::", files a "/", flags a "-"; a bare name
      # could be a library of the system or a target misspelt.
      [[ "$target" == *::* || "$target" == */* || "$target" == -* ]] ||
        Refuse "${targetPlace[$name]}: $name links $target, which is no target: the check cannot place it"
      continue
    fi
    to=${targetLayer[$target]}
    if [[ -n "$to" && "${reach[$from]}" != *" $to "* ]]; then
      PlaceOf "$name" "$target"
      Refuse "$place: $name links $target: $from may not link $to"
    fi
  fi
done <"$scratch/links.dot"

if [ "$upward" -ne 0 ]; then
  echo "check-layers.sh: $upward include(s), source(s) and link(s) against the layers" >&2
  exit 1
fi
