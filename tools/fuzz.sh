#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, with AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs each one from its checked-in seed
# corpus for SECONDS seconds (default 30). New inputs go to build-fuzz/corpus,
# never into the seeds; a crash leaves its input in build-fuzz/crashes.
#
#   bash tools/fuzz.sh [SECONDS] [TARGET...]      e.g. bash tools/fuzz.sh 1800
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-30}
shift || true
out=build-fuzz
mkdir -p "$out/obj" "$out/corpus" "$out/crashes"

cxx=${CXX_FUZZ:-clang++-14}
command -v "$cxx" >/dev/null || cxx=clang++
flags=(-std=c++20 -O1 -g -ffp-contract=off -fno-fast-math -fno-omit-frame-pointer
       -fsanitize=address,undefined -fno-sanitize-recover=undefined
       -Iinclude -Isrc/core -Isrc/matlab -Itests/fuzz)

# The library code once, with coverage instrumentation but without the fuzzer's main.
objects=()
for src in src/core/*.cpp src/matlab/mod.cpp; do
    obj="$out/obj/$(basename "${src%.cpp}").o"
    if [ ! -f "$obj" ] || [ "$src" -nt "$obj" ] || [ -n "$(find src/core include -newer "$obj" -name '*.hpp' -o -newer "$obj" -name '*.h' | head -n 1)" ]; then
        "$cxx" "${flags[@]}" -fsanitize=fuzzer-no-link -c "$src" -o "$obj" &
    fi
    objects+=("$obj")
done
wait

all_targets=(c_api core)  # each picks its method from the input
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=("${all_targets[@]}")

build() {
    local target=$1
    "$cxx" "${flags[@]}" -fsanitize=fuzzer "tests/fuzz/${target}_fuzz.cpp" "${objects[@]}" -o "$out/fuzz_$target"
}
for t in "${targets[@]}"; do build "$t" & done
wait
for t in "${targets[@]}"; do [ -x "$out/fuzz_$t" ] || { echo "FAILED: build of fuzz_$t"; exit 1; }; done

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
