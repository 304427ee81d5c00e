#!/usr/bin/env bash
# Every test, on a fresh machine too: installs missing packages, builds with
# warnings as errors, runs the C++ suites and the C programs (with gcc, at each
# SIMD level, then with clang), clang-tidy, the line coverage, installs the
# module into .venv with pip from PyPI (NumPy 2), builds the documentation
# site from it and runs the site's doctests, runs the MATLAB toolbox in GNU
# Octave against the module, the sanitizers, the fuzz targets and the leak test,
# builds the sdist and the wheel and runs the Python suite on NumPy 1.24 and
# every other CPython, and ends with pytest.
set -euo pipefail
cd "$(dirname "$0")/.."
# Each step's start, in seconds since this script began: where CI time goes.
step() { echo "== [${SECONDS}s] $*"; }
step "packages"
bash tools/install_packages.sh

step "gcc build, meson test, core tests at each SIMD level"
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
step "clang, clang-tidy"
bash tools/clang_checks.sh
step "coverage"
bash tools/coverage.sh

step "install the module, stubtest"
bash tools/install_module.sh
bash tools/stubtest.sh .venv
# The documentation site from that module: built with warnings as errors, its
# doctests, its C example and its links (about two minutes).
step "documentation site"
bash tools/docs.sh
# The MATLAB toolbox in GNU Octave, against the installed module.
step "Octave toolbox"
bash tests/octave/run_tests.sh .venv

# Sanitizers over every suite, then a short run of each fuzz target from its
# seed corpus (FUZZ_SECONDS each), then the million-call leak test.
step "sanitizers"
bash tools/sanitize.sh build-test
step "fuzzing"
bash tools/fuzz.sh "${FUZZ_SECONDS:-30}"
step "leak test"
(cd tests/python && CURVANTA_LEAK_TEST=1 ../../.venv/bin/python -m pytest -q -s -p no:cacheprovider test_leaks.py)

# The sdist and the wheel; the whole Python suite under NumPy 1.24 and on every
# other CPython at hand.
step "sdist, wheel, other interpreters"
bash tools/test_pythons.sh

# From the tests folder, so that only the installed module can be imported.
step "pytest on .venv"
cd tests/python
exec ../../.venv/bin/python -m pytest -q -p no:cacheprovider
