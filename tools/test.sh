#!/usr/bin/env bash
# Every test, on a fresh machine too: installs missing packages, builds with
# warnings as errors, runs the C++ suites and the C programs, installs the
# module into .venv with pip from PyPI (NumPy 2), runs the sanitizers, the
# fuzz targets and the leak test, builds the sdist and the wheel and runs the
# Python suite on NumPy 1.24 and every other CPython, and ends with pytest.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/install_packages.sh

if [ -d build-test ]; then
    meson setup --reconfigure build-test -Dwerror=true -Dtests=true >/dev/null
else
    meson setup build-test -Dwerror=true -Dtests=true >/dev/null
fi
ninja -C build-test
meson test -C build-test --print-errorlogs

bash tools/install_module.sh
bash tools/stubtest.sh .venv

# Sanitizers over every suite, then a short run of each fuzz target from its
# seed corpus (FUZZ_SECONDS each), then the million-call leak test.
bash tools/sanitize.sh build-test
bash tools/fuzz.sh "${FUZZ_SECONDS:-30}"
(cd tests/python && CURVANTA_LEAK_TEST=1 ../../.venv/bin/python -m pytest -q -s -p no:cacheprovider test_leaks.py)

# The sdist and the wheel; the whole Python suite under NumPy 1.24 and on every
# other CPython at hand.
bash tools/test_pythons.sh

# From the tests folder, so that only the installed module can be imported.
cd tests/python
exec ../../.venv/bin/python -m pytest -q -p no:cacheprovider
