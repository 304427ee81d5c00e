#!/usr/bin/env bash
# The MATLAB toolbox run in GNU Octave against an installed module:
#
#   bash tests/octave/run_tests.sh [VENV]     (default .venv)
#
# checks that tests/octave/cases.m holds the venv module's values, builds the
# gateway against the module's library with toolbox/build_mex.m, then runs
# tests/octave/run_all.m: the cases bit for bit, every error path, the
# Extrapolation property of every class, and 10^5 create/fit/eval/delete
# cycles with flat memory (CURVANTA_OCTAVE_CYCLES changes the count).
# Installs Octave when it is missing.
set -euo pipefail
cd "$(dirname "$0")/../.."
venv=$PWD/${1:-.venv}
command -v octave-cli >/dev/null && command -v mkoctfile >/dev/null || bash tools/install_packages.sh

library=$("$venv/bin/python" -c 'import curvanta; print(curvanta.__file__)')
(cd tests/octave && "$venv/bin/python" make_cases.py --check)
(cd toolbox && octave-cli --no-gui --norc --quiet --eval "build_mex('$library')")
octave-cli --no-gui --norc --quiet --eval \
    "addpath('toolbox'); addpath('tests/octave'); exit(run_all(${CURVANTA_OCTAVE_CYCLES:-100000}) ~= 0)"
