#!/bin/sh
# Every fuzz harness, instrumented (clang, libFuzzer, AddressSanitizer and UndefinedBehaviorSanitizer), for a given
# number of minutes each, several at a time; then every kept input replayed once.
#
#   tests/fuzz/run.sh [MINUTES] [JOBS] [HARNESS...]
#
# MINUTES defaults to 10, JOBS to 4, the harnesses to all of them (fuzz_*). The build goes to build/fuzz (the
# `fuzz` preset). Corpora grow in build/fuzz/tests/fuzz/corpus/<harness>/, each run's log is
# build/fuzz/fuzz-logs/<harness>.log, and an input that crashes is copied to tests/fuzz/data/<harness>/, where the
# <harness>_fixtures test of the normal build replays it from then on. The summary gives each harness's executions
# and coverage; the script fails when a harness crashed or a kept input no longer passes.
set -eu

minutes=${1:-10}
jobs=${2:-4}
[ $# -gt 0 ] && shift
[ $# -gt 0 ] && shift

root=$(cd "$(dirname "$0")/../.." && pwd)
build="$root/build/fuzz"
cd "$root"

CC=clang CXX=clang++ cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j"$jobs"

bin="$build/tests/fuzz"
logs="$build/fuzz-logs"
mkdir -p "$logs"
if [ $# -gt 0 ]; then
    harnesses="$*"
else
    harnesses=$(cd "$bin" && ls fuzz_* | grep -v '\.' | sort)
fi

export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy
export ASAN_OPTIONS="detect_leaks=0:abort_on_error=1:symbolize=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"

run_one() {
    h=$1
    crashes="$build/fuzz-crashes/$h"
    rm -rf "$crashes"
    mkdir -p "$bin/corpus/$h" "$crashes"
    dict=""
    [ -f "$root/tests/fuzz/dict/$h.dict" ] && dict="-dict=$root/tests/fuzz/dict/$h.dict"
    # shellcheck disable=SC2086
    "$bin/$h" -max_total_time=$((minutes * 60)) -timeout=20 -rss_limit_mb=2048 -print_final_stats=1 \
        -artifact_prefix="$crashes/" $dict "$bin/corpus/$h" >"$logs/$h.log" 2>&1 || true
    for f in "$crashes"/*; do
        [ -f "$f" ] || continue
        mkdir -p "$root/tests/fuzz/data/$h"
        cp "$f" "$root/tests/fuzz/data/$h/"
    done
}

running=0
for h in $harnesses; do
    run_one "$h" &
    running=$((running + 1))
    if [ "$running" -ge "$jobs" ]; then
        wait
        running=0
    fi
done
wait

status=0
printf '%-32s %12s %8s %8s  %s\n' harness execs cov ft result
for h in $harnesses; do
    log="$logs/$h.log"
    execs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | tail -n 1 | grep -o '[0-9]*$' || true)
    line=$(grep -E '^#[0-9]+.*cov: ' "$log" | tail -n 1 || true)
    cov=$(echo "$line" | sed -n 's/.*cov: \([0-9]*\).*/\1/p')
    ft=$(echo "$line" | sed -n 's/.*ft: \([0-9]*\).*/\1/p')
    result=ok
    if ls "$build/fuzz-crashes/$h"/* >/dev/null 2>&1; then
        result="CRASH (kept in tests/fuzz/data/$h)"
        status=1
    fi
    printf '%-32s %12s %8s %8s  %s\n' "$h" "${execs:-?}" "${cov:-?}" "${ft:-?}" "$result"
done

# Every kept input once, instrumented: a fixture that crashes again is a fault not yet fixed.
for h in $harnesses; do
    fixtures="$root/tests/fuzz/data/$h"
    [ -d "$fixtures" ] || continue
    if ! "$bin/$h" "$fixtures"/* >"$logs/$h.replay.log" 2>&1; then
        echo "$h: a kept input fails (see $logs/$h.replay.log)"
        status=1
    fi
done
exit $status
