#!/usr/bin/env bash
# The reliability gates: KURIM built with AddressSanitizer and UndefinedBehaviorSanitizer in a
# folder of its own, then its tests (windows included) and the fuzz drivers run there. Any report
# fails the run, also one of a program a test started (kurim-sim, kurim-cli, Btle_server): the
# sanitizers write their reports into <build>/sanitizer-reports, which the last test checks.
#
#   scripts/gates.sh [BUILD_FOLDER]          default build-asan
#   KURIM_FUZZ_ITERATIONS=N scripts/gates.sh    other rounds for every fuzz driver
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${1:-build-asan}
JOBS=${JOBS:-$(nproc)}

./scripts/install-deps.sh
# The size of the house first: no .cpp + .h pair over 800 lines, no function over 120 lines.
./scripts/house-check.sh
LAUNCHER=()
command -v ccache > /dev/null && LAUNCHER=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
cmake -S . -B "$BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKURIM_SANITIZE=ON "${LAUNCHER[@]}"
nice -n 10 cmake --build "$BUILD" -j "$JOBS"

reports="$(cd "$BUILD" && pwd)/sanitizer-reports"
mkdir -p "$reports"
# Leaks count as failures (Qt's own allocations stay reachable until exit and are not reported).
export ASAN_OPTIONS="detect_leaks=1:log_path=$reports/asan"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:log_path=$reports/ubsan"
export QT_QPA_PLATFORM=offscreen

(cd "$BUILD" && ctest --output-on-failure -j "$JOBS" --timeout 600)
# A program a test started in the background may end after the last test: its report counts too.
sleep 2
if ! late=$(./scripts/sanitizer-reports.sh check "$reports" 2>&1); then
    echo "$late"
    echo "sanitizer reports after the tests: 0 passed, 1 failed"
    exit 1
fi
