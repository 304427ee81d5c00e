import pytest

import curvanta


@pytest.fixture
def linear():
    """A fitted LinearInterpolator through (0, 0), (1, 1), (2, 4)."""
    interp = curvanta.LinearInterpolator()
    interp.fit([0.0, 1.0, 2.0], [0.0, 1.0, 4.0])
    return interp
