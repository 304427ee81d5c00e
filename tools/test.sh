#!/usr/bin/env bash
# Every test, on a fresh machine too: installs missing packages, builds with
# warnings as errors, runs the C++ suites and the C programs (with gcc, at each
# SIMD level, then with clang), clang-tidy, the line coverage, checks the newer
# CPythons, installs the module into .venv, runs the sanitizers, the fuzz
# targets and the leak test, and ends with pytest.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/install_packages.sh

bash tools/setup_build.sh build-test -Dwerror=true -Dtests=true
ninja -C build-test
meson test -C build-test --print-errorlogs
# The core tests once more at each SIMD level (a level the processor lacks
# runs as its widest one).
for level in generic avx2 avx512; do
    echo "core tests at CURVANTA_SIMD=$level"
    CURVANTA_SIMD=$level ./build-test/core_tests --gtest_brief=1
done
# The same suites built with clang, clang-tidy, and the line coverage.
bash tools/clang_checks.sh
bash tools/coverage.sh

bash tools/check_newer_python.sh
bash tools/install_module.sh

# The installed type stub must describe the installed module exactly
# (stubtest leaves a cache in its working folder: a scratch one).
scratch=$(mktemp -d)
(cd "$scratch" && "$OLDPWD/.venv/bin/python" -m mypy.stubtest curvanta)
rm -rf "$scratch"

# Sanitizers over every suite, then a short run of each fuzz target from its
# seed corpus (FUZZ_SECONDS each), then the million-call leak test.
bash tools/sanitize.sh build-test
bash tools/fuzz.sh "${FUZZ_SECONDS:-30}"
(cd tests/python && CURVANTA_LEAK_TEST=1 ../../.venv/bin/python -m pytest -q -s -p no:cacheprovider test_leaks.py)

# From the tests folder, so that only the installed module can be imported.
cd tests/python
exec ../../.venv/bin/python -m pytest -q -p no:cacheprovider
