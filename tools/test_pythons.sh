#!/usr/bin/env bash
# The Python suite on every interpreter and NumPy line besides .venv (which
# tools/test.sh tests itself), each as a user would install it:
#  1. `python -m build` makes the sdist and, from it, the wheel (in dist/);
#     `auditwheel show` says which platform tag that wheel may carry, and the
#     README must render as the long description.
#  2. That wheel, built against NumPy 2, in .venv-numpy1: Debian's
#     /usr/bin/python3 with its NumPy 1.24 and SciPy 1.10, the oldest NumPy
#     supported.
#  3. Every CPython that pyenv holds and NumPy 2 supports (3.10 to 3.13, but
#     for .venv's own minor version, whose ABI .venv already tests): a
#     plain `pip install .` into .venv-<version> with the pinned NumPy 2, SciPy
#     and tools. Older ones (2.7, 3.6 to 3.9) are left out: the module needs
#     CPython 3.10's C API, and is tested only where NumPy 2 runs.
# In each venv: stubtest, the whole pytest suite with the leak test, and the
# floats-and-lists run with NumPy made unimportable. Needs .venv
# (tools/install_module.sh). A failure is reported and the others still run;
# the exit status tells whether any failed.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
lock=$root/tools/requirements-test.txt
pip_quiet=(--quiet --quiet)
export PIP_CONSTRAINT=$lock  # also pins the isolated build environments
status=0

# stubtest, pytest (leak test included) and the no-NumPy run in venv $1.
run_suite() {
    local venv=$root/$1 versions
    versions=$("$venv/bin/python" -c 'import platform, numpy, scipy
print(f"CPython {platform.python_version()}, NumPy {numpy.__version__}, SciPy {scipy.__version__}")')
    echo "== [${SECONDS}s] $1: $versions"
    if ! bash tools/stubtest.sh "$1"; then
        echo "FAILED: stubtest in $1"
        status=1
    fi
    if ! (cd tests/python && CURVANTA_LEAK_TEST=1 "$venv/bin/python" -m pytest -q -p no:cacheprovider | tail -n 1); then
        echo "FAILED: pytest in $1 ($versions)"
        status=1
    fi
    if ! "$venv/bin/python" tests/python/smoke_no_numpy.py; then
        echo "FAILED: the module without NumPy in $1"
        status=1
    fi
}

echo "== sdist and wheel"
rm -rf dist
.venv/bin/python -m build --outdir dist . >build-dist.log 2>&1 || { tail -n 40 build-dist.log; exit 1; }
ls dist
wheel=$(ls dist/curvanta-*.whl)
.venv/bin/python -m auditwheel show "$wheel"
# The long description (the README) must render on a package index.
.venv/bin/python -m readme_renderer README.md -o /dev/null

echo "== the same wheel under NumPy 1.24"
if [ ! -x .venv-numpy1/bin/python ]; then
    /usr/bin/python3 -m venv --system-site-packages .venv-numpy1
fi
# Only the test tools come from PyPI: NumPy, SciPy and Dask stay Debian's.
.venv-numpy1/bin/python -m pip install "${pip_quiet[@]}" pytest hypothesis mypy
.venv-numpy1/bin/python -m pip install "${pip_quiet[@]}" --force-reinstall --no-deps "$wheel"
run_suite .venv-numpy1

# .venv's own minor version is left out: tools/test.sh runs the whole suite there.
venv_version=$(.venv/bin/python -c 'import sys; print("%d.%d" % sys.version_info[:2])')
for version in 3.10 3.11 3.12 3.13; do
    if [ "$version" = "$venv_version" ]; then
        echo "skipped: CPython $version is .venv's"
        continue
    fi
    python=$(ls -d /root/.pyenv/versions/"$version".*/bin/python3 2>/dev/null | sort -V | tail -n 1 || true)
    if [ -z "$python" ]; then
        echo "skipped: no CPython $version under pyenv"
        continue
    fi
    venv=.venv-$version
    [ -x "$venv/bin/python" ] || "$python" -m venv "$venv"
    if ! "$venv/bin/python" -m pip install "${pip_quiet[@]}" -r "$lock" ||
        ! "$venv/bin/python" -m pip install "${pip_quiet[@]}" --force-reinstall --no-deps .; then
        echo "FAILED: pip install . under CPython $version ($python)"
        status=1
        continue
    fi
    run_suite "$venv"
done
exit $status
