#!/usr/bin/env bash
# Line coverage of the cores (src/core) and the C interface (src/matlab): a
# gcc build with gcov instrumentation (build-cov, Meson's b_coverage) runs the
# C++ core tests, the C programs and the Python suite (Debian's interpreter),
# then gcovr prints one figure per folder. HTML per line:
#   gcovr --add-tracefile build-cov/coverage.json --html-details build-cov/coverage.html
set -euo pipefail
cd "$(dirname "$0")/.."
out=build-cov
bash tools/setup_build.sh "$out" -Db_coverage=true -Dbuildtype=debug -Dtests=true -Dpython=/usr/bin/python3
ninja -C "$out" >/dev/null
find "$out" -name '*.gcda' -delete
meson test -C "$out" --no-rebuild --print-errorlogs >/dev/null
(cd tests/python && PYTHONPATH="$OLDPWD/$out" /usr/bin/python3 -m pytest -q -p no:cacheprovider | tail -n 1)

gcovr --root . --object-directory "$out" --filter 'src/(core|matlab)/' --json "$out/coverage.json" >/dev/null
for folder in src/core src/matlab; do
    summary=$(gcovr --add-tracefile "$out/coverage.json" --filter "$folder/" --print-summary -o /dev/null |
        sed -n 's/^lines: //p')
    echo "line coverage of $folder: $summary"
done
