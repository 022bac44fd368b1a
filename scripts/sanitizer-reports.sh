#!/usr/bin/env bash
# The report folder of the sanitized build: scripts/gates.sh points the sanitizers' log_path into
# it, so that a report of a program a test started in the background is kept, not lost.
#   sanitizer-reports.sh clear DIR   empties it before the tests
#   sanitizer-reports.sh check DIR   prints every report and fails when there is one
set -euo pipefail
mode=$1
dir=$2
mkdir -p "$dir"
case "$mode" in
clear)
    find "$dir" -mindepth 1 -delete
    ;;
check)
    found=0
    for f in "$dir"/*; do
        [ -e "$f" ] || continue
        found=$((found + 1))
        echo "==== sanitizer report $f"
        cat "$f"
    done
    if [ "$found" -gt 0 ]; then
        echo "$found sanitizer report(s) in $dir"
        exit 1
    fi
    echo "no sanitizer report in $dir"
    ;;
*)
    echo "usage: $0 clear|check DIR" >&2
    exit 2
    ;;
esac
