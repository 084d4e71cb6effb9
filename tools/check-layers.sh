#!/usr/bin/env bash
# Fails when a source includes a file of a layer above its own, or a CMake
# target links a target of a layer above its own: lower layers never include
# or link higher ones (docs/DESIGN.md, "Layers and what each may link").
# Each layer below names the folder it holds and the layers it includes and
# links directly; what those may include, it may too. A file's layer is the
# longest folder that holds it; a target's is the one of the first of its
# folders (FOLDERS of kx_add_library) or sources that lies in a layer, else
# the one of the CMake file that makes it. Included files are found by bare
# name, whatever their extension and whether the name is quoted or
# bracketed; names are unique in the repository. An include through a macro
# cannot be followed and is refused. Tests and benchmarks stand above
# everything and are not checked.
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

declare -A filePath
while read -r path; do filePath[${path##*/}]=$path; done < <(git ls-files)

sources=$(git ls-files | grep -E '\.(c|cc|cpp|cxx|h|hh|hpp|hxx|inl|ipp|tpp|tcc)$' |
  grep -v -E '^(tests|bench)/' || true)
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

# The CMake files' commands, one a line: FILE, LINE, NAME and the arguments
# separated by \x1f. Quoted arguments keep their blanks; comments go.
CMakeCommands() {
  awk '
    function flush() {
      if (token != "" || quoted) { args = args (count++ ? "\037" : "") token }
      token = ""; quoted = 0
    }
    FNR == 1 { depth = 0; inQuote = 0; name = ""; blank = 0 }
    {
      for (i = 1; i <= length($0); ++i) {
        c = substr($0, i, 1)
        if (inQuote) {
          if (c == "\\") { token = token substr($0, i, 2); ++i }
          else if (c == "\"") inQuote = 0
          else token = token c
          continue
        }
        if (c == "#") break
        if (depth == 0) {
          if (c ~ /[A-Za-z0-9_]/) { if (blank) name = ""; blank = 0; name = name c }
          else if (c == "(") { depth = 1; start = FNR; args = ""; count = 0; token = ""; quoted = 0 }
          else if (c ~ /[ \t]/) blank = 1
          else name = ""
          continue
        }
        if (c == "\"") { inQuote = 1; quoted = 1 }
        else if (c == "(") { ++depth; token = token c }
        else if (c == ")" && --depth == 0) {
          flush()
          print FILENAME "\t" start "\t" tolower(name) "\t" args
          name = ""
        }
        else if (c == ")") token = token c
        else if (c ~ /[ \t]/) flush()
        else token = token c
      }
      if (inQuote) token = token "\n"
      else if (depth > 0) flush()
    }' "$@"
}

cmakeFiles=$(git ls-files 'CMakeLists.txt' '*/CMakeLists.txt' '*.cmake' | grep -v -E '^(tests|bench)/' || true)
commands=$( [ -z "$cmakeFiles" ] || CMakeCommands $cmakeFiles)

# set() values, the current source folder put in as "@/FOLDER" ("@" is the
# top folder): other variables are expanded where they are used.
declare -A variable
while IFS=$'\t' read -r file line command args; do
  [ "$command" = set ] || continue
  IFS=$'\037' read -r -a argv <<<"$args"
  [ ${#argv[@]} -gt 0 ] || continue
  [[ " ${argv[*]:1} " != *" PARENT_SCOPE "* && " ${argv[*]:1} " != *" CACHE "* ]] || continue
  folder=${file%/*}
  [ "$folder" != "$file" ] || folder=.
  values="${argv[*]:1}"
  variable[${argv[0]}]=${values//\$\{CMAKE_CURRENT_SOURCE_DIR\}/@/$folder}
done <<<"$commands"

# Sets `expanded` to `$1` with its variables put in; "" where one is unknown.
Expand() {
  local text=$1 depth=0 name
  while [[ "$text" =~ \$\{([A-Za-z0-9_]+)\} ]] && [ $depth -lt 20 ]; do
    name=${BASH_REMATCH[1]}
    case $name in
    CMAKE_CURRENT_SOURCE_DIR | CMAKE_CURRENT_LIST_DIR) text=${text//\$\{$name\}/@/$folder} ;;
    PROJECT_SOURCE_DIR | CMAKE_SOURCE_DIR) text=${text//\$\{$name\}/@} ;;
    *) text=${text//\$\{$name\}/${variable[$name]:-}} ;;
    esac
    depth=$((depth + 1))
  done
  expanded=${text//;/ }
}

# Sets `layer` to the layer of the first of the paths (relative to `folder`)
# that lies in one, else to the layer of `folder`.
TargetLayer() {
  local path
  for path in "$@" "$folder/CMakeLists.txt"; do
    case $path in
    @/*) path=${path#@/} ;;
    /* | *'$'*) continue ;;
    *) [ "$path" = "$folder/CMakeLists.txt" ] || path=$folder/$path ;;
    esac
    LayerOf "${path#./}/."
    [ -z "$layer" ] || return 0
  done
}

declare -A targetLayer
links=()
while IFS=$'\t' read -r file line command args; do
  case $command in
  kx_add_library | add_library | add_executable | target_link_libraries) ;;
  *) continue ;;
  esac
  IFS=$'\037' read -r -a argv <<<"$args"
  name=${argv[0]:-}
  [[ -n "$name" && "$name" != *'$'* ]] || continue
  folder=${file%/*}
  [ "$folder" != "$file" ] || folder=.
  paths=() linked=() keyword=""
  for argument in "${argv[@]:1}"; do
    case $argument in
    FOLDERS | PUBLIC | PRIVATE | INTERFACE) keyword=$argument && continue ;;
    STATIC | SHARED | MODULE | OBJECT | EXCLUDE_FROM_ALL | WIN32 | MACOSX_BUNDLE) continue ;;
    esac
    Expand "$argument"
    read -r -a items <<<"$expanded"
    case $command:$keyword in
    target_link_libraries:* | kx_add_library:PUBLIC | kx_add_library:PRIVATE) linked+=("${items[@]}") ;;
    kx_add_library:FOLDERS | add_*) paths+=("${items[@]}") ;;
    esac
  done
  if [ "$command" != target_link_libraries ]; then
    TargetLayer "${paths[@]}"
    targetLayer[$name]=$layer
    [ -n "$layer" ] || Refuse "$file:$line: $name: in no layer of tools/check-layers.sh"
  fi
  for target in "${linked[@]}"; do links+=("$file:$line $name $target"); done
done <<<"$commands"

for link in "${links[@]}"; do
  read -r place name target <<<"$link"
  from=${targetLayer[$name]:-}
  to=${targetLayer[$target]:-}
  [[ -n "$from" && -n "$to" ]] || continue
  if [[ "${reach[$from]}" != *" $to "* ]]; then
    Refuse "$place: $name links $target: $from may not link $to"
  fi
done

if [ "$upward" -ne 0 ]; then
  echo "check-layers.sh: $upward include(s) and link(s) against the layers" >&2
  exit 1
fi
