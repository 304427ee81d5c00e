#!/usr/bin/env bash
# Line coverage of the cores (src/core) and the C interface (src/matlab): a
# gcc build with gcov instrumentation (build-cov, Meson's b_coverage) runs the
# C++ core tests, the C programs and the Python suite (Debian's interpreter),
# then gcovr prints one figure per folder. HTML per line:
#   gcovr --add-tracefile build-cov/coverage.json --html-details build-cov/coverage.html
set -euo pipefail
cd "$(dirname "$0")/.."
out=build-cov
# -Og: the exhaustive core tests (every solver size at every SIMD level) take
# over ten minutes unoptimised, under four so, with the lines still mapped.
bash tools/setup_build.sh "$out" -Db_coverage=true -Dbuildtype=debug -Doptimization=g -Dtests=true \
    -Dpython=/usr/bin/python3
# Quiet when they pass; the whole output when they fail.
quiet() {
    local log
    log=$(mktemp)
    if ! "$@" >"$log" 2>&1; then
        cat "$log"
        rm -f "$log"
        echo "coverage: '$*' failed"
        return 1
    fi
    rm -f "$log"
}
quiet ninja -C "$out"
find "$out" -name '*.gcda' -delete
quiet meson test -C "$out" --no-rebuild --print-errorlogs
(cd tests/python && PYTHONPATH="$OLDPWD/$out" /usr/bin/python3 -m pytest -q -p no:cacheprovider | tail -n 1)

gcovr --root . --object-directory "$out" --filter 'src/(core|matlab)/' --json "$out/coverage.json" >/dev/null
for folder in src/core src/matlab; do
    summary=$(gcovr --add-tracefile "$out/coverage.json" --filter "$folder/" --print-summary -o /dev/null |
        sed -n 's/^lines: //p')
    echo "line coverage of $folder: $summary"
done
