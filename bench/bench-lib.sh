# shellcheck shell=bash disable=SC2034,SC2154
# Shell functions the benchmark scripts share; sourced, not run. They use the
# sourcing script's work (its work folder), runs (runs per figure) and peer
# (the folder of the peer converter and the stack maker).

load() { cut -d' ' -f1 /proc/loadavg; }
bytes_of() { stat -L -c %s "$1"; }

rate() { awk -v b="$1" -v s="$2" 'BEGIN { printf "%.0f", (s > 0 ? b / 1e6 / s : 0) }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }'; }
# For the tables that print seconds to the hundredth.
hundredths() { awk -v s="$1" 'BEGIN { printf "%.2f", s }'; }

# Sets median, low and high of the given seconds.
summarise() {
  local sorted
  sorted=$(printf '%s\n' "$@" | sort -g)
  low=$(head -n 1 <<< "$sorted")
  high=$(tail -n 1 <<< "$sorted")
  median=$(awk '{ v[NR] = $1 } END { printf "%.3f", (NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2) }' <<< "$sorted")
}

# Runs "PREPARE; COMMAND" $runs times, timing COMMAND under /usr/bin/time;
# COMMAND's output goes to $work/stdout.txt, its errors are shown when it
# fails, which ends the script. Sets median, low, high (seconds), rss
# (largest peak RSS, MiB) and loads.
measure() { # PREPARE COMMAND...
  local prepare=$1 times=() run seconds kib
  shift
  rss=0
  loads=""
  : > "$work/stdout.txt"
  for ((run = 0; run < runs; run++)); do
    eval "$prepare"
    loads+="$(load) "
    # The shell times to the millisecond (time's own %e to 10 ms, a tenth
    # of the small stack's fastest run); time gives the peak RSS.
    if ! { TIMEFORMAT=%3R; time /usr/bin/time -f "%M" -o "$work/rss.txt" "$@" >> "$work/stdout.txt" \
      2> "$work/stderr.txt"; } 2> "$work/time.txt"; then
      echo "failed: $*" >&2
      cat "$work/stderr.txt" >&2
      exit 1
    fi
    read -r seconds < "$work/time.txt"
    read -r kib < "$work/rss.txt"
    times+=("$seconds")
    rss=$((kib / 1024 > rss ? kib / 1024 : rss))
  done
  summarise "${times[@]}"
}

# Makes $work/NAME.tif, a stack of X x Y x Z 16-bit planes, unless it is there.
make_stack() { # NAME X Y Z
  [ -f "$work/$1.tif" ] || /usr/bin/python3 "$peer/make-stack.py" "$work/$1.tif" "$2" "$3" "$4" > /dev/null
}

# Makes the bench stack of SIZE, $work/stackSIZE.tif: 256m is 1024 x 1024 x
# 128, 1g 1024 x 1024 x 512.
make_sized_stack() { # SIZE
  case $1 in
    256m) make_stack "stack$1" 1024 1024 128 ;;
    1g) make_stack "stack$1" 1024 1024 512 ;;
    *) echo "unknown size $1 (256m, 1g)" >&2; exit 2 ;;
  esac
}

# Sets converters (absolute paths) and work from "CONVERTER... [-- WORK_FOLDER]";
# without a folder, work is a new one in /tmp named after NAME.
read_converters() { # USAGE NAME ARGUMENTS...
  local usage=$1 name=$2
  shift 2
  converters=()
  work=""
  while [ $# -gt 0 ]; do
    case $1 in
      --) work=${2:?$usage}; shift 2 ;;
      *) converters+=("$(realpath "$1")"); shift ;;
    esac
  done
  [ ${#converters[@]} -gt 0 ] || { echo "$usage" >&2; exit 2; }
  [ -n "$work" ] || work=$(mktemp -d "/tmp/$name.XXXXXX")
  mkdir -p "$work"
}

# Converts every input ($work/INPUT) with every converter, one run each, in
# $runs rounds, so that a change in the machine's load reaches every input
# alike; OPTIONS follow the output. Adds to the caller's arrays seconds and
# loadlist, and keeps in peaks the largest peak RSS, each keyed K.INPUT.
convert_in_rounds() { # INPUTS OPTIONS...
  local inputs=$1 round k input
  shift
  for ((round = 0; round < runs; round++)); do
    for ((k = 0; k < ${#converters[@]}; k++)); do
      for input in $inputs; do
        # shellcheck disable=SC2016 # measure evaluates it
        runs=1 measure 'rm -f "$work/out.vxf"' "${converters[k]}" --convert -i "$work/$input" \
          -o "$work/out.vxf" "$@"
        rm -f "$work/out.vxf"
        seconds[$k.$input]+="$median "
        peaks[$k.$input]=$((rss > ${peaks[$k.$input]:-0} ? rss : ${peaks[$k.$input]:-0}))
        loadlist[$k.$input]+="$loads"
      done
    done
  done
}
