#!/usr/bin/env bash
# Benchmarks: builds an optimised copy with the Google Benchmark programs, runs
# the core microbenchmarks, then every comparison script in benchmarks/ (each
# times curvanta and the NumPy/SciPy peer on the same data in the same run).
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
# Some machines pin OpenBLAS to an older kernel through these; a current NumPy
# is slower with them, so the peers are timed without them (here only).
mkdir -p bench-output
env -u OPENBLAS_CORETYPE -u OPENBLAS_L2_SIZE PYTHONPATH=build-bench /usr/bin/python3 benchmarks/run.py \
    --plot bench-output/ratios.png
