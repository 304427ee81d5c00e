"""Shared helpers for the Python tests."""
import struct

from hypothesis import settings, strategies as st


def bits(value):
    """The exact bits of a float, so that 0.0 and -0.0 (and NaN payloads) stay apart."""
    return struct.pack("<d", value)


def all_bits(values):
    return [bits(v) for v in values]


finite = st.floats(-1e6, 1e6, allow_nan=False, allow_infinity=False)

# Deterministic in CI: the same examples on every run, nothing stored between runs.
exact = settings(max_examples=200, deadline=None, derandomize=True, database=None)
