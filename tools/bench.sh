#!/usr/bin/env bash
# Benchmarks: builds an optimised copy with the Google Benchmark programs, runs
# the core microbenchmarks, then every comparison script in benchmarks/ (each
# times curvanta on one thread and on all threads, and the NumPy/SciPy peer, on
# the same data in the same run; run.py ends with the table of goals): first
# against the current NumPy, SciPy and Dask from PyPI, in .venv-bench on the
# newest CPython at hand (the pins of tools/requirements-test.txt), then
# against Debian's NumPy 1.24, SciPy 1.10 and Dask 2022.12 for reference (skip
# that with --no-reference). Tables and plots go to bench-output/.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/install_packages.sh
if [ -d build-bench ]; then
    meson setup --reconfigure build-bench -Dbenchmarks=true -Dtests=false >/dev/null
else
    meson setup build-bench -Dbenchmarks=true -Dtests=false >/dev/null
fi
ninja -C build-bench
./build-bench/core_bench

lock=$PWD/tools/requirements-test.txt
python=$(ls -d /root/.pyenv/versions/3.1[0-9].*/bin/python3 2>/dev/null | sort -V | tail -n 1 || true)
[ -n "$python" ] || python=/usr/bin/python3
[ -x .venv-bench/bin/python ] || "$python" -m venv .venv-bench
.venv-bench/bin/python -m pip install --quiet --quiet -r "$lock"
PIP_CONSTRAINT=$lock .venv-bench/bin/python -m pip install --quiet --quiet --force-reinstall --no-deps .

# Some machines pin OpenBLAS to an older kernel through these; a current NumPy
# is slower with them, so the peers are timed without them (here only).
mkdir -p bench-output
export CURVANTA_CORE_BENCH=$PWD/build-bench/core_bench
env -u OPENBLAS_CORETYPE -u OPENBLAS_L2_SIZE .venv-bench/bin/python benchmarks/run.py \
    --plot bench-output/ratios.png
if [ "${1:-}" != --no-reference ]; then
    env -u OPENBLAS_CORETYPE -u OPENBLAS_L2_SIZE PYTHONPATH=build-bench /usr/bin/python3 benchmarks/run.py \
        --plot bench-output/ratios-debian.png
fi
