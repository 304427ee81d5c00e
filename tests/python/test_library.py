"""The one shared library: what it exports and what it needs from its host."""
import re
import shutil
import subprocess

import pytest

import curvanta

pytestmark = pytest.mark.skipif(shutil.which("nm") is None, reason="needs binutils' nm")


def dynamic_symbols(*flags):
    out = subprocess.run(["nm", "-D", *flags, curvanta.__file__], check=True, capture_output=True, text=True).stdout
    return [line.split() for line in out.splitlines() if line.strip()]


def test_exports_only_the_module_entry_and_the_c_interface():
    names = {fields[-1].split("@")[0] for fields in dynamic_symbols("--defined-only")}
    assert "PyInit_curvanta" in names
    assert names - {"PyInit_curvanta"} == {n for n in names if re.fullmatch(r"curvanta_[a-z_]+", n)}


def test_python_references_are_weak():
    """A host without Python (MATLAB, a C program) must be able to load the library."""
    strong = [f[-1] for f in dynamic_symbols("--undefined-only")
              if f[0] == "U" and re.match(r"_?Py", f[-1])]
    assert strong == []
