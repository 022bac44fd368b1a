#!/usr/bin/env bash
# The window and link tests on a busy machine: one busy loop per core runs beside them at normal
# priority, as a compiler or a virus scanner would on a technician's laptop. Three rounds of
# `ctest -j1` over the tests labelled "window" (every test_*_ui program) and "link"; after each
# round the responsiveness probe (bench_responsiveness, when built) measures the longest gap
# between two polling ticks of the running program under the same load.
#
#   scripts/stress-test.sh [BUILD]        BUILD defaults to build (made by `make build`)
#
# Prints each round's failures and the longest tick gap; exits 1 when any test failed. The busy
# loops exist only while the script runs: they are ended by their PIDs on every exit.
set -uo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
rounds=3
budget=900 # seconds for the whole run

if [ ! -f "$build/CTestTestfile.cmake" ]; then
    echo "stress-test: no test build in $build (run make build first)" >&2
    exit 2
fi

busy=()
stop_busy() {
    for pid in "${busy[@]}"; do kill "$pid" 2>/dev/null; done
    for pid in "${busy[@]}"; do wait "$pid" 2>/dev/null; done
    busy=()
}
trap stop_busy EXIT
trap 'exit 130' INT TERM HUP
for _ in $(seq "$(nproc)"); do
    (while :; do :; done) &
    busy+=("$!")
done
echo "stress-test: ${#busy[@]} busy loops (PIDs ${busy[*]})"

log=$(mktemp -d)
start=$SECONDS
failed=0
for round in $(seq $rounds); do
    left=$((budget - (SECONDS - start)))
    if [ "$left" -le 60 ]; then
        echo "stress-test: round $round not started, the 15 minutes are used up"
        failed=1
        break
    fi
    t0=$SECONDS
    (cd "$build" && QT_QPA_PLATFORM=offscreen timeout "$left" \
        ctest -j1 -L '^(window|link)$' --timeout 300 --stop-time "$(date -d "+$left sec" +%T)") \
        >"$log/round$round.txt" 2>&1
    rc=$?
    summary=$(grep -E 'tests passed|tests failed' "$log/round$round.txt" | tail -1)
    echo "round $round: ${summary:-no summary (ctest exit $rc)} in $((SECONDS - t0)) s"
    if [ "$rc" -ne 0 ]; then
        failed=1
        sed -n '/The following tests FAILED/,$p' "$log/round$round.txt" | grep -E '^\s+[0-9]+ -' ||
            tail -5 "$log/round$round.txt"
    fi
    probe="$build/bench/bench_responsiveness"
    if [ -x "$probe" ]; then
        gap=$(QT_QPA_PLATFORM=offscreen timeout 240 "$probe" --benchmark_filter='BM_HistorySave' \
            --benchmark_format=csv 2>/dev/null |
            awk -F, 'NR == 1 { for (i = 1; i <= NF; ++i) if ($i ~ /gap_ms/) c = i; next }
                     c && $c + 0 > m { m = $c + 0 } END { if (c) print m }')
        echo "round $round: longest tick gap ${gap:-not measured} ms (86,400-row trend save)"
    else
        echo "round $round: longest tick gap not measured ($probe not built)"
    fi
done
echo "stress-test: $((SECONDS - start)) s, logs in $log"
[ "$failed" -eq 0 ] && echo "stress-test: no failure in $rounds rounds"
exit $failed
