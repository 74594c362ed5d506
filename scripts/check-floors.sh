#!/usr/bin/env bash
# Fails when a product file includes a header of a folder above its own. The folders are floors, lowest first;
# each may include only itself and the floors below it. Prints every offending file and line.
set -euo pipefail
cd "$(dirname "$0")/.."
floors=(base store logparse pages remote dbtab settings style app ui)
declare -A level
for i in "${!floors[@]}"; do level[${floors[$i]}]=$i; done
status=0
for dir in "${floors[@]}"; do
  [ -d "$dir" ] || continue
  while IFS=: read -r file line text; do
    target=$(sed -E 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"([a-z_]+)\/.*/\1/' <<<"$text")
    [ -n "${level[$target]+x}" ] || continue
    if [ "${level[$target]}" -gt "${level[$dir]}" ]; then
      echo "$file:$line: $dir/ includes $target/, a floor above it: $text" >&2
      status=1
    fi
  done < <(grep -nE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"[a-z_]+/' -r "$dir" --include='*.h' --include='*.cpp' \
             | sed -E 's/^([^:]+):([0-9]+):/\1:\2:/')
done
[ $status -eq 0 ] && echo "Floors: every include looks down."
exit $status
