"""A chunked field on a Dask cluster of worker processes, each of which
imports the package and finds the library itself, against the in-process
call: the same bits."""

import os
import tempfile

import dask.array as da
import distributed
import numpy as np
import pytest

import kt38if

# Tornado, under Debian 12's distributed, warns of its own deprecations.
pytestmark = pytest.mark.filterwarnings("ignore::DeprecationWarning:tornado")


@pytest.fixture(name="client", scope="module")
def fixture_client():
    # The workers' space (dask-worker-space and its lock files) in a folder
    # of the test's own, removed after, not left in the system's temporary
    # folder.
    with tempfile.TemporaryDirectory(prefix="kt38if-dask-") as space:
        with distributed.LocalCluster(n_workers=2, threads_per_worker=2, processes=True,
                                      dashboard_address=None, host="127.0.0.1",
                                      local_directory=space) as cluster:
            with distributed.Client(cluster) as client:
                yield client
        assert os.listdir(space), "the workers kept their space elsewhere"


def test_a_chunked_field_on_worker_processes_has_the_in_process_bits(client):
    cells = 1_200_000
    temperatures = np.linspace(150.0, 2500.0, cells).reshape(1200, 1000)
    field = da.from_array(temperatures, chunks=(300, 250))
    # The README's form: the routine over each block, fractions as given.
    viscosity = da.map_blocks(kt38if.viscosity, field, [0.79, 0.21], dtype=np.float64)
    mean = da.map_blocks(kt38if.mean_molecular_weight,
                         da.from_array(np.tile([0.79, 0.21], (1000, 1)), chunks=(250, 2)),
                         drop_axis=1, dtype=np.float64)
    got, got_mean = client.compute([viscosity, mean], sync=True)
    found = client.run(lambda: kt38if.Library().path)
    assert list(found.values()) == [kt38if.Library().path] * 2
    assert (got.view(np.uint64) ==
            kt38if.viscosity(temperatures, [0.79, 0.21]).view(np.uint64)).all()
    assert (got_mean == kt38if.mean_molecular_weight([0.79, 0.21])).all()
