#!/usr/bin/env bash
# Runs the everyday suite (ctest -LE sanitize) RUNS times while stress-ng keeps every core busy,
# then prints how many runs each test failed in. Exits non-zero if any run failed.
#
#   tools/stress-tests.sh [RUNS] [BUILD_DIR]      defaults: 10 runs of build/
#   STRESS_PARALLEL=N                             ctest --parallel (default 4)
set -euo pipefail

runs=${1:-10}
build=${2:-build}
parallel=${STRESS_PARALLEL:-4}
cd "$(dirname "$0")/.."

command -v stress-ng >/dev/null || { echo "stress-ng is missing (tools/install-deps.sh installs it)" >&2; exit 2; }
[ -f "$build/CTestTestfile.cmake" ] || { echo "no test build in $build" >&2; exit 2; }

work=$(mktemp -d)
stress_pid=""
cleanup()
{
    [ -n "$stress_pid" ] && kill "$stress_pid" 2>/dev/null && wait "$stress_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

# One busy worker per online core, for as long as the runs take.
stress-ng --cpu 0 --cpu-load 100 --quiet &
stress_pid=$!

failed_runs=0
touch "$work/failures"
for run in $(seq "$runs"); do
    rm -f "$build/Testing/Temporary/LastTestsFailed.log"
    start=$SECONDS
    if ctest --test-dir "$build" -LE sanitize --parallel "$parallel" --output-on-failure >"$work/run_$run.log" 2>&1; then
        echo "run $run of $runs: passed ($((SECONDS - start)) s)"
    else
        failed_runs=$((failed_runs + 1))
        cp "$work/run_$run.log" "$build/stress-run-$run.log"
        echo "run $run of $runs: FAILED ($((SECONDS - start)) s; output in $build/stress-run-$run.log)"
        # Lines "NUMBER:NAME"; a run that failed before testing leaves none.
        cut -d: -f2- "$build/Testing/Temporary/LastTestsFailed.log" 2>/dev/null >>"$work/failures" || echo "(ctest itself)" >>"$work/failures"
    fi
done

echo
echo "$((runs - failed_runs)) of $runs runs passed under stress-ng on $(nproc) cores (ctest --parallel $parallel)"
if [ -s "$work/failures" ]; then
    echo "failed runs per test:"
    sort "$work/failures" | uniq -c | sort -rn
fi
[ "$failed_runs" -eq 0 ]
