#!/usr/bin/env bash
# Installs the Debian packages the build, the tests, the demonstration and the
# benchmarks need; does nothing when all are present (idempotent). The Python
# venvs take their NumPy, SciPy and tools from PyPI (tools/requirements-test.txt);
# Debian's serve the NumPy 1.24 venv, the sanitizer run and the offline fallback.
set -euo pipefail
packages=(g++ clang-14 clang-tidy-14 clang-format-14 libclang-rt-14-dev gcovr ninja-build meson pkg-config binutils python3-dev python3-venv
          python3-numpy python3-scipy python3-pytest python3-hypothesis python3-matplotlib
          python3-dask python3-distributed
          libgtest-dev libgmock-dev libbenchmark-dev libopenblas0-pthread valgrind
          octave liboctave-dev)
missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    echo "installing: ${missing[*]}"
    sudo_cmd=()
    [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
    "${sudo_cmd[@]}" apt-get update -qq
    DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
