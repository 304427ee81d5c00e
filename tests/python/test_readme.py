"""What the README shows is what the code does: the C program it prints is
an excerpt of examples/c_example.c, and its re-entrancy example raises what
its comments say."""
import builtins
import re
from pathlib import Path

import pytest

import curvanta

ROOT = Path(__file__).resolve().parents[2]
README = (ROOT / "README.md").read_text()


def blocks(language):
    return re.findall(rf"^```{language}\n(.*?)^```$", README, re.M | re.S)


def test_the_c_program_is_an_excerpt_of_the_example():
    example = (ROOT / "examples" / "c_example.c").read_text()
    shown = blocks("c")
    assert shown
    for block in shown:
        assert block in example


def test_the_reentrancy_example_raises_what_it_says():
    block = next(b for b in blocks("python") if "class Sneaky" in b)
    namespace = {name: getattr(curvanta, name) for name in curvanta.__all__}
    pending, checked = [], 0
    for line in block.splitlines():
        # A top-level statement whose comment names the exception it raises.
        claim = re.match(r"^(\S.*?)\s+# (\w+Error): (.+)$", line)
        if not claim:
            pending.append(line)
            continue
        exec("\n".join(pending), namespace)
        pending = []
        with pytest.raises(getattr(builtins, claim[2])) as info:
            exec(claim[1], namespace)
        assert type(info.value) is getattr(builtins, claim[2]) and str(info.value) == claim[3], line
        checked += 1
    assert checked == 3
    assert namespace["interp"]([0.25]) == [0.25]  # neither inner fit happened


def test_the_counts_of_c_functions_are_the_registry_s():
    from instances import C_FUNCTIONS

    counts = re.findall(r"exports (\d+) functions|the (\d+) functions", README)
    assert counts
    assert {int(a or b) for a, b in counts} == {len(C_FUNCTIONS)}
