#!/usr/bin/env bash
# The documentation site, from a fresh clone too:
#
#   bash tools/docs.sh               # the site into docs/_build/html, its doctests, its links
#   bash tools/docs.sh --html-only   # the pages alone
#
# The module it documents is .venv's: installed with tools/install_module.sh
# when .venv has none (or the Debian fallback's) or when a source is newer
# than it. The documentation tools (tools/requirements-docs.txt) live in
# .venv-docs, beside a copy of that module: Sphinx's docutils cannot share
# .venv with the pins of tools/requirements-test.txt. Sphinx runs with
# warnings as errors; the doctests run every >>> example of the guide and of
# the docstrings; the link check follows every link and anchor between the
# built pages.
set -euo pipefail
cd "$(dirname "$0")/.."
html_only=0
[ "${1:-}" = --html-only ] && html_only=1
start=$SECONDS

module() { ls .venv/lib/python3*/site-packages/curvanta.cpython-*.so 2>/dev/null | head -n 1 || true; }
so=$(module)
if [ -z "$so" ] || grep -q '^include-system-site-packages = true' .venv/pyvenv.cfg ||
    [ -n "$(find src include meson.build meson_options.txt pyproject.toml -newer "$so" -print -quit)" ]; then
    bash tools/install_packages.sh
    bash tools/install_module.sh
    so=$(module)
fi

lock=tools/requirements-docs.txt
if [ ! -x .venv-docs/bin/python ]; then
    /usr/bin/python3 -m venv .venv-docs
fi
# Installs only when the pins changed since the last install.
if ! cmp -s "$lock" .venv-docs/installed-requirements.txt; then
    .venv-docs/bin/python -m pip install --quiet --quiet -r "$lock"
    cp "$lock" .venv-docs/installed-requirements.txt
fi
# Both venvs come from /usr/bin/python3, so .venv's module loads in .venv-docs.
site=$(.venv-docs/bin/python -c 'import sysconfig; print(sysconfig.get_paths()["platlib"])')
rm -f "$site"/curvanta.cpython-*.so
cp "$so" "$site/"

sphinx=(.venv-docs/bin/python -m sphinx -W --keep-going -q -d docs/_build/doctrees)
"${sphinx[@]}" -b html docs docs/_build/html
if [ "$html_only" = 0 ]; then
    "${sphinx[@]}" -b doctest docs docs/_build/doctest
    .venv-docs/bin/python tools/check_site_links.py docs/_build/html
fi
echo "docs: docs/_build/html/index.html ($((SECONDS - start)) s)"
