"""Shared helpers for the Python tests."""
import struct
import warnings

import numpy as np
from hypothesis import settings, strategies as st


def bits(value):
    """The exact bits of a float, so that 0.0 and -0.0 (and NaN payloads) stay apart."""
    return struct.pack("<d", value)


def all_bits(values):
    return [bits(v) for v in values]


finite = st.floats(-1e6, 1e6, allow_nan=False, allow_infinity=False)

# Deterministic in CI: the same examples on every run, nothing stored between runs.
exact = settings(max_examples=200, deadline=None, derandomize=True, database=None)


def numpy_converts_one_element_arrays():
    """Whether the running NumPy turns a one-element array of one or more dimensions into a
    float: NumPy 1.x does (deprecated from 1.25), NumPy 2.4 and later refuse. The rows of a
    two-dimensional array reach the library's sequence rule as such arrays."""
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", DeprecationWarning)
        try:
            float(np.array([1.0]))
        except TypeError:
            return False
    return True

