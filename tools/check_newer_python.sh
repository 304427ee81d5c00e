#!/usr/bin/env bash
# Builds the module against each newer CPython found under pyenv (Meson 1.0
# cannot configure for 3.12+, which lack distutils, so this compiles directly)
# and runs the floats-and-lists smoke test there (those interpreters have no
# NumPy). An interpreter that is not on the machine is skipped with a message.
set -euo pipefail
cd "$(dirname "$0")/.."
numpy_inc=$(/usr/bin/python3 -c 'import numpy; print(numpy.get_include())')
status=0
for version in 3.12 3.13; do
    python=$(ls -d /root/.pyenv/versions/"$version".*/bin/python3 2>/dev/null | sort -V | tail -n 1 || true)
    if [ -z "$python" ]; then
        echo "skipped: no CPython $version on this machine"
        continue
    fi
    out="build-py$version"
    mkdir -p "$out"
    includes=$("$python" -c 'import sysconfig; print(sysconfig.get_paths()["include"])')
    suffix=$("$python" -c 'import sysconfig; print(sysconfig.get_config_var("EXT_SUFFIX"))')
    sources=(src/core/*.cpp src/python/*.cpp)
    if ! g++ -std=c++20 -O1 -fPIC -shared -ffp-contract=off -Wall -Wextra -Werror -fvisibility=hidden \
        -Iinclude -Isrc/core -Isrc/python -I"$includes" -I"$numpy_inc" "${sources[@]}" \
        -o "$out/curvanta$suffix"; then
        echo "FAILED: build against CPython $version"
        status=1
        continue
    fi
    if PYTHONPATH="$out" "$python" tests/python/smoke_no_numpy.py; then
        echo "ok: CPython $version ($python)"
    else
        echo "FAILED: smoke test under CPython $version"
        status=1
    fi
done
exit $status
