#!/usr/bin/env bash
# The main demonstration, on a fresh machine too: installs missing packages,
# builds and installs the module into .venv, then fits and evaluates every
# interpolator and draws their curves to demo-output/curves.png, then the
# gallery pictures demo-output/gallery-data.png, gallery-runge.png,
# gallery-shape.png and calculus.png.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/install_packages.sh
bash tools/install_module.sh
mkdir -p demo-output
.venv/bin/python examples/demo.py demo-output/curves.png
# The gallery of the README (docs/ holds a copy of these four pictures).
.venv/bin/python examples/gallery.py demo-output
# The C interface from a plain C program, linked against the installed library.
lib=$(ls .venv/lib/python3*/site-packages/curvanta.cpython-*.so | head -n 1)
cc -std=c99 -Wall -Wextra -I include examples/c_example.c "$lib" -lm -Wl,-rpath,"$(dirname "$lib")" \
    -o demo-output/c_example
exec demo-output/c_example
