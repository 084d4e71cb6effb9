#!/usr/bin/env bash
# Fails when a program or library built under FOLDER (default: build) has an
# empty or relative entry in its run path (RUNPATH or RPATH): the loader
# takes such an entry from the working folder, so a library planted where the
# program is started from would be loaded into it. $ORIGIN entries name the
# program's own folder and pass. Lists every entry it refuses.
# Usage: tools/check-runpath.sh [FOLDER]
set -euo pipefail
folder="${1:-build}"
failed=0
checked=0
while IFS= read -r -d '' file; do
  [ "$(head -c 4 "$file" | od -An -c | tr -d ' ')" = '177ELF' ] || continue
  checked=$((checked + 1))
  while IFS= read -r path; do
    IFS=':' read -r -a entries <<<"$path:"
    # The ':' added above keeps an empty last entry as one.
    for entry in "${entries[@]}"; do
      case "$entry" in
      /* | '$ORIGIN' | '$ORIGIN/'* | '${ORIGIN}' | '${ORIGIN}/'*) ;;
      *)
        echo "$file: run path [$path] has ${entry:+the relative entry }${entry:-an empty entry}" >&2
        failed=1
        ;;
      esac
    done
  done < <(readelf -d "$file" 2>/dev/null | sed -n 's/.*(R\(UN\)\?PATH).*\[\(.*\)\]$/\2/p')
done < <(find "$folder" -type f \( -perm -u+x -o -name '*.so' -o -name '*.so.*' \) -print0)
if [ "$checked" -eq 0 ]; then
  echo "No program or library under $folder" >&2
  exit 1
fi
exit "$failed"
