"""Scale-out with Dask: interpolators pickled to worker processes of a local
cluster (loopback only) give the single-process results bit for bit."""
import importlib.util
from pathlib import Path

import numpy as np
import pytest

import curvanta
from instances import FACTORIES, METHODS

da = pytest.importorskip("dask.array")
distributed = pytest.importorskip("dask.distributed")

# Debian's tornado warns about its own event-loop calls inside distributed.
pytestmark = pytest.mark.filterwarnings("ignore:make_current is deprecated:DeprecationWarning")

EXAMPLE = Path(__file__).resolve().parents[2] / "examples" / "dask_scale_out.py"


@pytest.fixture(scope="module")
def example():
    spec = importlib.util.spec_from_file_location("dask_scale_out", EXAMPLE)
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


@pytest.fixture(scope="module")
def client(example):
    cluster = example.local_cluster(2)
    with distributed.Client(cluster) as c:
        yield c
    cluster.close()


def same_bits(a, b):
    return a.dtype == b.dtype and a.shape == b.shape and np.array_equal(a.view(np.uint64), b.view(np.uint64))


def test_hundred_million_points_on_two_worker_processes(example, client):
    spline = example.fitted_spline()
    n = 100_000_000
    on_cluster = example.evaluate_on_cluster(client, spline, n, 10_000_000)
    assert len(client.scheduler_info()["workers"]) == 2
    assert same_bits(on_cluster, example.evaluate_here(spline, n))


def test_threaded_scheduler_gives_the_single_call_bits(example):
    spline = example.fitted_spline()
    n = 200_000
    assert same_bits(example.evaluate_threaded(spline, n, 30_000, 2), example.evaluate_here(spline, n))


def every_fitted():
    x = np.linspace(-1.0, 1.0, 21)
    y = 1.0 / (1.0 + 25.0 * x * x)
    made = []
    for cls in (curvanta.LinearInterpolator, curvanta.QuadraticInterpolator, curvanta.CubicSplineInterpolator,
                curvanta.LagrangeInterpolator, curvanta.NewtonInterpolator,
                lambda: curvanta.LeastSquaresInterpolator(degree=6),
                lambda: curvanta.RBFInterpolator("gaussian", epsilon=5.0)):
        i = cls()
        i.fit(x, y)
        made.append(i)
    hermite = curvanta.HermiteInterpolator()
    hermite.fit(x, y, -50.0 * x * y * y)
    made.append(hermite)
    chebyshev = curvanta.ChebyshevInterpolator(n_points=21)
    chebyshev.fit_function(lambda t: 1.0 / (1.0 + 25.0 * t * t))
    made.append(chebyshev)
    lagrange = curvanta.LagrangeInterpolator()
    lagrange.fit(x[:-1], y[:-1])
    lagrange.add_point(x[-1], y[-1])  # weights updated in place travel as they are
    made.append(lagrange)
    # Every other class as the tests' registry makes it.
    made += [FACTORIES[m.family]() for m in METHODS if m.cls not in {type(i) for i in made}]
    return made


@pytest.mark.parametrize("index", range(len(METHODS) + 1))
def test_every_class_evaluates_on_the_workers_as_here(client, index):
    interp = every_fitted()[index]
    n = 1_000_003
    x = da.arange(n, chunks=100_000, dtype=np.float64) * (2.0 / n) + -1.0
    y = x.map_blocks(interp, dtype=np.float64, meta=np.empty((0,), dtype=np.float64))
    here = interp(np.arange(n, dtype=np.float64) * (2.0 / n) + -1.0)
    assert same_bits(client.compute(y).result(), here)
