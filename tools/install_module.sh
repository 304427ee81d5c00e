#!/usr/bin/env bash
# Makes .venv as a Python user would: Debian's /usr/bin/python3, the pinned
# NumPy 2, SciPy and tools of tools/requirements-test.txt from PyPI, and the
# module built by a plain `pip install .` (build isolation: pip fetches
# meson-python, Meson and NumPy into a throw-away build environment, pinned
# by the same file). pip's cache (~/.cache/pip) is shared by every venv.
#
#   bash tools/install_module.sh            # .venv from PyPI (the default)
#   bash tools/install_module.sh --debian   # offline fallback: Debian's Meson, NumPy 1.24
#                                           # and SciPy, no PyPI at all
set -euo pipefail
cd "$(dirname "$0")/.."
lock=$PWD/tools/requirements-test.txt
pip_quiet=(--quiet --quiet)  # errors only (some machines warn about every missing local index)

if [ "${1:-}" = --debian ]; then
    if [ ! -x .venv/bin/python ] || ! grep -q '^include-system-site-packages = true' .venv/pyvenv.cfg; then
        rm -rf .venv
        /usr/bin/python3 -m venv --system-site-packages .venv
    fi
    # Debian's meson-python cannot read the licence metadata: Meson installs
    # the module straight into the venv (no pip record of it).
    if [ -d build-debian ]; then
        meson setup --reconfigure build-debian >/dev/null
    else
        meson setup build-debian --prefix="$PWD/.venv" -Dpython="$PWD/.venv/bin/python" \
            -Dtests=false -Dbenchmarks=false >/dev/null
    fi
    meson install -C build-debian --quiet
    exit 0
fi

if [ ! -x .venv/bin/python ] || grep -q '^include-system-site-packages = true' .venv/pyvenv.cfg; then
    rm -rf .venv
    /usr/bin/python3 -m venv .venv
fi
.venv/bin/python -m pip install "${pip_quiet[@]}" -r "$lock"
PIP_CONSTRAINT=$lock .venv/bin/python -m pip install "${pip_quiet[@]}" --force-reinstall --no-deps .
