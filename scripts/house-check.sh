#!/bin/sh
# Size check of the source tree: no .cpp + .h pair in a library or window folder over 800 lines,
# no function over 120 lines (as universal-ctags counts them, from its start line to its end line).
# tools/helpdoc is a generator of one long table and is left out. Exits 1 when something is over.
# Needs universal-ctags (package universal-ctags).
set -eu
cd "$(dirname "$0")/.."
command -v ctags >/dev/null && ctags --version 2>/dev/null | grep -q Universal || {
    echo "house-check: universal-ctags is not installed" >&2; exit 77; }
folders="app acquisition diagrams language link output tables tools"
status=0
for f in $(find $folders -name '*.cpp' -o -name '*.h' | sed 's/\.[ch]p*$//' | sort -u); do
    case "$f" in tools/helpdoc/*) continue ;; esac
    n=$(cat "$f.cpp" "$f.h" 2>/dev/null | wc -l)
    if [ "$n" -gt 800 ]; then echo "pair over 800 lines: $f ($n)"; status=1; fi
done
long=$(find $folders \( -name '*.cpp' -o -name '*.h' \) -not -path 'tools/helpdoc/*' |
    xargs ctags -x --_xformat='%N %F %n %e' --kinds-c++=f --fields=+ne -o - 2>/dev/null |
    awk '$4 != "" && $4 - $3 + 1 > 120 { print "function over 120 lines: " $2 ":" $3 " " $1 " (" $4 - $3 + 1 ")" }')
if [ -n "$long" ]; then echo "$long"; status=1; fi
[ $status -eq 0 ] && echo "house-check: no pair over 800 lines, no function over 120 lines"
exit $status
