#!/usr/bin/env bash
# The second compiler and the static checks: the whole C/C++ suite built with
# clang 14 and warnings as errors (build-clang: the core tests, and the C
# programs loading the clang-built library), then clang-tidy over src/ with
# the checks chosen in .clang-tidy, from that build's compile database.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup_build.sh build-clang --native-file tools/native/clang.ini -Dwerror=true -Dtests=true
ninja -C build-clang
meson test -C build-clang --print-errorlogs

files=$(find src -name '*.cpp' | wc -l)
if log=$(run-clang-tidy-14 -quiet -p build-clang -j "$(nproc)" "$PWD/src/" 2>&1); then
    echo "clang-tidy: $files files under src/, no warnings"
else
    printf '%s\n' "$log" | grep -v -E '^(clang-tidy-14 |[0-9]+ warnings? generated|Suppressed )' || true
    echo "clang-tidy: FAILED"
    exit 1
fi
