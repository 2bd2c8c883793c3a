#!/usr/bin/env bash
# Validates every fragment text of one effect with glslangValidator, no GL
# driver needed: validate-texts.sh DUMP_PROGRAM FOLDER
set -euo pipefail
dump=$1 folder=$2
rm -rf "$folder"
mkdir -p "$folder"
"$dump" "$folder"
status=0 count=0
for text in "$folder"/*.frag; do
    count=$((count + 1))
    if ! log=$(glslangValidator -S frag "$text" 2>&1); then
        echo "$(basename "$text"): $log"
        status=1
    fi
done
((count > 0)) || { echo "no texts written"; exit 1; }
echo "$count texts, $( ((status == 0)) && echo all valid || echo NOT all valid)"
exit "$status"
