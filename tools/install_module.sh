#!/usr/bin/env bash
# Builds the module with meson-python and installs it into .venv (made with
# Debian's interpreter and its NumPy/SciPy). Offline: no build isolation.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ ! -x .venv/bin/python ]; then
    /usr/bin/python3 -m venv --system-site-packages .venv
fi
.venv/bin/python -m pip install --quiet --no-build-isolation --no-deps --disable-pip-version-check \
    --config-settings=builddir=build-pip .
