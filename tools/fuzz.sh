#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, with AddressSanitizer and
# UndefinedBehaviorSanitizer: meson.build's fuzz option) and runs each one
# from its checked-in seed corpus for SECONDS seconds (default 30). Every
# folder of tests/fuzz/corpus is a target. New inputs go to build-fuzz/corpus,
# never into the seeds; a crash leaves its input in build-fuzz/crashes.
#
#   bash tools/fuzz.sh [SECONDS] [TARGET...]      e.g. bash tools/fuzz.sh 1800
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-30}
shift || true
out=build-fuzz
mkdir -p "$out/corpus" "$out/crashes"

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
    for dir in tests/fuzz/corpus/*/; do targets+=("$(basename "$dir")"); done
fi
bash tools/setup_build.sh "$out" --native-file tools/native/clang.ini -Dfuzz=true -Dtests=false \
    -Dbuildtype=debugoptimized -Db_sanitize=address,undefined -Db_lundef=false
ninja -C "$out" "${targets[@]/#/fuzz_}" >/dev/null

# Huge allocations are reported as failures by the interface, not as fuzzer
# findings; a leak, an overflow or undefined behaviour ends the run.
export ASAN_OPTIONS=allocator_may_return_null=1:detect_leaks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
status=0
for t in "${targets[@]}"; do
    seeds=tests/fuzz/corpus/$t
    work=$out/corpus/$t
    mkdir -p "$work" "$out/crashes/$t"
    log=$out/fuzz_$t.log
    if "$out/fuzz_$t" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=4096 -max_len=4096 \
        -artifact_prefix="$out/crashes/$t/" -print_final_stats=1 "$work" "$seeds" >"$log" 2>&1; then
        execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
        cov=$(grep -o 'cov: [0-9]*' "$log" | tail -n 1)
        echo "fuzz $t: ok, $execs executions in ${seconds}s, $cov"
    else
        echo "fuzz $t: FAILED (log $log):"
        grep -A30 -m1 -E 'ERROR|runtime error|invariant broken|deadly signal' "$log" || tail -n 40 "$log"
        status=1
    fi
done
exit $status
