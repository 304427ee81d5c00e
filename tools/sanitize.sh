#!/usr/bin/env bash
# Sanitizer runs of every suite:
#  1. AddressSanitizer + UndefinedBehaviorSanitizer build (build-asan): the
#     C++ core tests, the C programs (with LeakSanitizer; among them every
#     allocation of every operation failing in turn), and the whole Python
#     suite with the sanitized module under the system interpreter (its
#     allocation-failure test too);
#  2. ThreadSanitizer build (build-tsan): the C interface driven from eight
#     threads, and the Python thread and pool tests on the sanitized module
#     (Python threads on one shared instance and on separate ones, large
#     batches across the pool);
#  3. valgrind leak check of the C programs of an ordinary build (argument 1,
#     default build-test), for the dlopen()ed library that LeakSanitizer
#     cannot scan (it stops on the library's dynamic thread-local storage).
# Any sanitizer report fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."
plain_build=${1:-build-test}
root=$PWD
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
module() { ls "$1"/curvanta.cpython-*.so; }

echo "== AddressSanitizer + UndefinedBehaviorSanitizer"
bash tools/setup_build.sh build-asan -Db_sanitize=address,undefined -Db_lundef=false -Dwerror=false -Dtests=true \
    -Dpython=/usr/bin/python3
# Warnings are judged in the ordinary build: with sanitizers GCC 12 warns falsely (-Warray-bounds).
ninja -C build-asan >/dev/null
asan_module=$(module build-asan)
export ASAN_OPTIONS=detect_leaks=1:halt_on_error=1:abort_on_error=0
./build-asan/core_tests --gtest_brief=1
printf 'c_load: '; ./build-asan/c_load_test "$asan_module" | tail -n 1
printf 'c_threads: '; ./build-asan/c_threads_test | tail -n 1
printf 'c_limits: '; ./build-asan/c_limits_test | tail -n 1
# Every allocation of every operation failing in turn: the failure points, then the summary.
printf 'c_alloc_fail: '; ./build-asan/c_alloc_fail_test | tail -n 2
printf 'c_api: '; ASAN_OPTIONS=detect_leaks=0:halt_on_error=1 ./build-asan/c_api_test "$asan_module" | tail -n 1

# The interpreter is not instrumented: the runtime is preloaded (with
# libstdc++, or the first C++ throw crashes), Python's own allocator is
# bypassed so that ASan sees every block, and leak detection is off (it
# would report the interpreter's own allocations).
(
    cd tests/python
    LD_PRELOAD="$(gcc -print-file-name=libasan.so) $(gcc -print-file-name=libstdc++.so)" \
    ASAN_OPTIONS=detect_leaks=0:halt_on_error=1 PYTHONMALLOC=malloc PYTHONPATH="$root/build-asan" \
        /usr/bin/python3 -m pytest -q -p no:cacheprovider
)

echo "== ThreadSanitizer"
bash tools/setup_build.sh build-tsan -Db_sanitize=thread -Db_lundef=false -Dwerror=false -Dtests=true \
    -Dpython=/usr/bin/python3
ninja -C build-tsan >/dev/null
printf 'c_threads: '; TSAN_OPTIONS=halt_on_error=1 ./build-tsan/c_threads_test | tail -n 1
# The interpreter is not instrumented, but its locks are intercepted, so the
# module's own accesses are ordered as the interpreter orders them. TSan
# cannot start threads in a child forked from a threaded process: the fork
# test runs in the ordinary suites only.
(
    cd tests/python
    LD_PRELOAD="$(gcc -print-file-name=libtsan.so) $(gcc -print-file-name=libstdc++.so)" \
    TSAN_OPTIONS=halt_on_error=1 PYTHONPATH="$root/build-tsan" \
        /usr/bin/python3 -m pytest -q -p no:cacheprovider test_threads.py test_parallel.py -k "not fork"
)

echo "== valgrind (leaks, invalid accesses) on $plain_build"
plain_module=$(module "$plain_build")
vg=(valgrind -q --leak-check=full --show-leak-kinds=definite,indirect,possible
    --errors-for-leak-kinds=definite,indirect,possible --error-exitcode=3)
printf 'c_api: '; "${vg[@]}" "./$plain_build/c_api_test" "$plain_module" | tail -n 1
printf 'c_load: '; "${vg[@]}" "./$plain_build/c_load_test" "$plain_module" | tail -n 1
printf 'c_threads: '; "${vg[@]}" "./$plain_build/c_threads_test" | tail -n 1
# valgrind cannot throw std::bad_alloc: the cases that make the allocator fail are left out.
printf 'c_limits: '; CURVANTA_ALLOCATOR_CANNOT_FAIL=1 "${vg[@]}" "./$plain_build/c_limits_test" | tail -n 1
