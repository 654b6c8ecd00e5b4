#!/bin/sh
# Builds the libFuzzer targets with clang++ into build-fuzz/ and runs each of
# them from its seed corpus in fuzz/corpus/<target>/ for a while. A crash, a
# leak, a hang (-timeout) or running out of memory (-rss_limit_mb) fails the
# script; what made a target fail is kept in build-fuzz/fuzz-work/<target>/.
#
#   fuzz/run.sh [target...]       (default: every target)
#
# FUZZ_SECONDS sets the time per target (default 30).
set -eu
cd "$(dirname "$0")/.."
root=$(pwd)

SECONDS_EACH=${FUZZ_SECONDS:-30}
BUILD_DIR=${FUZZ_BUILD_DIR:-build-fuzz}
JOBS=$(nproc 2>/dev/null || echo 2)

cmake -S . -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
      -DCORVANTA_FUZZ=ON -DCORVANTA_TESTS=OFF -DCORVANTA_BENCH=OFF >/dev/null
cmake --build "$BUILD_DIR" -j "$JOBS" --target fuzz

targets=${*:-"config_lines locus_file seed_file archive penetrance_file run_log generation_record"}

# Longest input per target: room for the formats' structure, and small enough
# that nothing sized from the input (a line read whole, a reservation for a
# claimed count) can reach the memory limit.
max_len() {
    case $1 in
        config_lines) echo 4096 ;;
        locus_file) echo 16384 ;;
        seed_file) echo 16384 ;;
        archive) echo 65536 ;;
        penetrance_file) echo 4096 ;;
        run_log) echo 8192 ;;
        generation_record) echo 8192 ;;
        *) echo 4096 ;;
    esac
}

work="$root/$BUILD_DIR/fuzz-work"
failed=""
for t in $targets; do
    binary="$root/$BUILD_DIR/fuzz/fuzz_$t"
    [ -x "$binary" ] || { echo "fuzz: no target fuzz_$t" >&2; exit 1; }
    dir="$work/$t"
    rm -rf "$dir"
    mkdir -p "$dir/corpus" "$dir/tmp"
    # The run adds what it finds to a copy: the committed corpus stays small.
    cp "$root/fuzz/corpus/$t/"* "$dir/corpus/"
    dict=""
    [ -f "$root/fuzz/$t.dict" ] && dict="-dict=$root/fuzz/$t.dict"
    echo "== fuzz_$t for ${SECONDS_EACH}s"
    status=0
    # shellcheck disable=SC2086
    TMPDIR="$dir/tmp" \
    ASAN_OPTIONS="detect_leaks=1:allocator_may_return_null=0" \
    UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1" \
        "$binary" -max_total_time="$SECONDS_EACH" -timeout=20 -rss_limit_mb=2048 \
        -max_len="$(max_len "$t")" -close_fd_mask=3 -print_final_stats=1 \
        -artifact_prefix="$dir/" $dict "$dir/corpus" >"$dir/log" 2>&1 || status=$?
    grep -E "^(stat::number_of_executed_units|stat::peak_rss_mb)|^Done " "$dir/log" || true
    if [ "$status" -ne 0 ]; then
        echo "fuzz_$t FAILED (status $status); its output ends:" >&2
        grep -v -E "^#[0-9]+|^\s+NEW_FUNC" "$dir/log" | tail -n 60 >&2
        ls "$dir" | grep -E "^(crash|leak|timeout|oom|slow-unit)-" >&2 || true
        failed="$failed $t"
    fi
done

if [ -n "$failed" ]; then
    echo "fuzz: failed:$failed (inputs kept in $work)" >&2
    exit 1
fi
echo "fuzz: every target ran ${SECONDS_EACH}s without a finding"
