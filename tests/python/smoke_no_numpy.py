"""Floats and lists on an interpreter without NumPy: plain asserts, no pytest.

Run as a script with the built module on PYTHONPATH. Also checks that the
array step is skipped, not fatal, where NumPy cannot be imported.
"""
import sys

import curvanta

assert "numpy" not in sys.modules
sys.modules["numpy"] = None  # make sure NumPy cannot be imported, even if it is installed

interp = curvanta.LinearInterpolator()
interp.fit([2.0, 0.0, 1.0], [4.0, 0.0, 1.0])
assert interp(0.5) == 0.5
assert interp([0.5, 1.5]) == [0.5, 2.5]
assert interp((0, 3)) == [0.0, 4.0]
assert repr(interp) == "LinearInterpolator(fitted with 3 points, x range: [0.00, 2.00])"
try:
    interp("0.5")
except ValueError as e:
    assert str(e) == "Input must be a float, list of floats, or NumPy array"
else:
    raise AssertionError("a str was evaluated")
for name in curvanta.__all__:
    assert getattr(curvanta, name).__module__ == "builtins"
# Pickling and copying need no NumPy either.
import copy  # noqa: E402
import pickle  # noqa: E402

interp.add_point(1.5, 2.0)
for protocol in range(pickle.HIGHEST_PROTOCOL + 1):
    clone = pickle.loads(pickle.dumps(interp, protocol))
    assert clone([0.25, 1.5, 1.75]) == interp([0.25, 1.5, 1.75]) and repr(clone) == repr(interp)
assert copy.deepcopy(interp)([1.75]) == interp([1.75])
print("smoke test passed:", len(curvanta.__all__), "classes")
