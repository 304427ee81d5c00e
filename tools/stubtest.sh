#!/usr/bin/env bash
# The installed type stub must describe the installed module exactly:
# mypy's stubtest in the venv $1 (default .venv), from a scratch folder (it
# leaves a cache in its working folder, and the repository must not shadow
# the installed module).
set -euo pipefail
cd "$(dirname "$0")/.."
venv=$PWD/${1:-.venv}
allowlist=$PWD/tools/stubtest-allowlist.txt
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cd "$scratch"
"$venv/bin/python" -m mypy.stubtest --allowlist "$allowlist" --ignore-unused-allowlist curvanta
