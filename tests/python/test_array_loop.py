"""The package's compiled array loop against the routines called directly
through ctypes, one call per value: the same bits on hard inputs, whatever
the strides and broadcasting; the same bits from threads and from other
processes.  How the loop is loaded is in test_loading.py."""

import _thread
import concurrent.futures
import ctypes
import multiprocessing
import struct
import threading
import tracemalloc

import numpy as np
import pytest

import kt38if
from kt38if import _loading, _routines

HARD_TEMPERATURES = [
    float("nan"), float("inf"), float("-inf"), 0.0, -0.0, 5e-324, -5e-324, 1e-310, -1e-310,
    2.2250738585072014e-308, -4e-307, -1.0, -300.0, 1.5, 46.14, 300.0, 1e308]
HARD_FRACTIONS = [(0.79, 0.21), (1.0, 0.0), (0.0, 1.0), (-0.5, 1.5), (2.0, 3.0), (0.0, 0.0),
                  (5e-324, -1e300), (float("nan"), 0.5)]


class DirectCalls:
    """The routines called one value at a time through ctypes, with the
    host's state array: the reference the loop must match bit for bit."""

    def __init__(self, library):
        self.routines = _loading.resolve(library._library, library.path)

    def mixture(self, name, t, x1, x2):
        rvars = (ctypes.c_double * 4)(t, 0.0, x1, x2)
        rprops = (ctypes.c_double * 1)()
        nspec, ipptr = ctypes.c_int64(2), ctypes.c_int64(1)
        ivptr = (ctypes.c_int64 * 3)(1, 2, 3)
        self.routines[name](rvars, ctypes.byref(nspec), rprops, None, ivptr, ctypes.byref(ipptr),
                            None)
        return rprops[0]

    def mean(self, x1, x2):
        rvars = (ctypes.c_double * 2)(x1, x2)
        rprops = (ctypes.c_double * 1)()
        nspec, ixptr, ipptr, iflag = (ctypes.c_int64(v) for v in (2, 1, 1, 0))
        self.routines["KT38IF_PUAVMOLW"](rvars, ctypes.byref(nspec), rprops, None,
                                         ctypes.byref(ixptr), ctypes.byref(ipptr),
                                         ctypes.byref(iflag))
        return rprops[0]


# (method, routine) of every mixture routine of the package's table.
MIXTURES = [(method, name) for name, kind, method in _routines.ROUTINES if kind == "mixture"]


def bits(values):
    return np.asarray(values, dtype=np.float64).view(np.uint64)


@pytest.fixture(name="library", scope="module")
def fixture_library():
    return kt38if.Library()


@pytest.fixture(name="direct", scope="module")
def fixture_direct(library):
    return DirectCalls(library)


def laid_out(values, layout):
    """The same values in another memory layout, none of them contiguous but
    the first."""
    values = np.asarray(values, dtype=np.float64)
    if layout == "contiguous":
        return values
    if layout == "strided":
        spread = np.full(values.shape[:-1] + (3 * values.shape[-1],), -7.0)
        spread[..., ::3] = values
        return spread[..., ::3]
    if layout == "reversed":
        return np.ascontiguousarray(values[..., ::-1])[..., ::-1]
    if layout == "fortran":
        return np.asfortranarray(values)
    raise AssertionError(layout)


LAYOUTS = ["contiguous", "strided", "reversed", "fortran"]


@pytest.mark.parametrize("name, routine", MIXTURES)
@pytest.mark.parametrize("layout", LAYOUTS)
def test_every_value_is_one_call_with_its_bits(library, direct, name, routine, layout):
    # Temperatures down the first axis, compositions along the second: a
    # wrong stride, a lost or repeated element anywhere changes some bits.
    temperatures = laid_out(np.array(HARD_TEMPERATURES)[:, None], layout)
    fractions = laid_out(np.array(HARD_FRACTIONS), layout)
    got = getattr(library, name)(temperatures, fractions)
    assert got.shape == (len(HARD_TEMPERATURES), len(HARD_FRACTIONS))
    want = [[direct.mixture(routine, t, x1, x2) for x1, x2 in HARD_FRACTIONS]
            for t in HARD_TEMPERATURES]
    assert (bits(got) == bits(want)).all()
    for t in HARD_TEMPERATURES[::4]:
        for x1, x2 in HARD_FRACTIONS[::3]:
            scalar = getattr(library, name)(t, (x1, x2))
            assert bits(scalar) == bits(direct.mixture(routine, t, x1, x2))


@pytest.mark.parametrize("layout", LAYOUTS)
def test_mean_molecular_weight_is_one_call_per_pair(library, direct, layout):
    fractions = laid_out(np.array(HARD_FRACTIONS * 3).reshape(3, len(HARD_FRACTIONS), 2), layout)
    got = library.mean_molecular_weight(fractions)
    want = [[direct.mean(x1, x2) for x1, x2 in HARD_FRACTIONS]] * 3
    assert (bits(got) == bits(want)).all()
    assert bits(library.mean_molecular_weight([0.79, 0.21])) == bits(direct.mean(0.79, 0.21))


def test_broadcast_inputs_are_read_in_place(library, direct):
    # Zero strides on both sides: one temperature row against one pair.
    temperatures = np.broadcast_to(np.array([250.0, 300.0, 350.0]), (4, 3))
    fractions = np.broadcast_to(np.array([0.79, 0.21]), (4, 3, 2))
    got = library.viscosity(temperatures, fractions)
    want = [[direct.mixture("KT38IF_PUGVISC", t, 0.79, 0.21) for t in (250.0, 300.0, 350.0)]] * 4
    assert (bits(got) == bits(want)).all()


@pytest.mark.parametrize("shape, x_shape", [((2, 3, 4), (2, 3, 4)), ((2, 4, 3), (4, 3)),
                                            ((3, 1, 5, 2), (3, 1, 5, 2))])
def test_every_axis_is_walked(library, direct, shape, x_shape):
    # Three or more axes, and fractions in another layout than the
    # temperatures and the result: a row placed wrongly on any axis reads
    # a temperature and a pair that do not belong together, or leaves
    # elements unwritten.
    temperatures = laid_out(np.linspace(-50.0, 1500.0, int(np.prod(shape))).reshape(shape),
                            "strided")
    fractions = laid_out(np.random.default_rng(3).uniform(-0.5, 1.5, x_shape + (2,)), "fortran")
    for name, routine in MIXTURES:
        got = getattr(library, name)(temperatures, fractions)
        want = [direct.mixture(routine, t, *x) for t, x in
                zip(temperatures.reshape(-1),
                    np.broadcast_to(fractions, shape + (2,)).reshape(-1, 2))]
        assert (bits(got.reshape(-1)) == bits(want)).all(), name
    got = library.mean_molecular_weight(np.broadcast_to(fractions, shape + (2,)))
    want = [direct.mean(*x) for x in np.broadcast_to(fractions, shape + (2,)).reshape(-1, 2)]
    assert (bits(got.reshape(-1)) == bits(want)).all()


@pytest.mark.parametrize("dtype", [np.uint8, np.uint16, np.uint32, np.uint64, np.int8, np.int16,
                                   np.int64, np.float16, np.float32, np.longdouble])
def test_every_real_dtype_is_taken(library, direct, dtype):
    temperatures = np.array([1, 46, 127], dtype=dtype)
    fractions = np.array([[1, 0], [0, 1], [1, 1]], dtype=dtype)
    got = library.viscosity(temperatures, fractions)
    want = [direct.mixture("KT38IF_PUGVISC", float(t), float(x1), float(x2))
            for t, (x1, x2) in zip(temperatures, fractions)]
    assert (bits(got) == bits(want)).all()
    assert bits(library.viscosity(temperatures[1], fractions[1])) == bits(want[1])
    assert bits(library.viscosity(temperatures[2], list(fractions[2]))) == bits(want[2])
    assert (bits(library.mean_molecular_weight(fractions)) ==
            bits([direct.mean(float(x1), float(x2)) for x1, x2 in fractions])).all()


def traced_peak(call):
    """The most memory NumPy and Python held at once during call(), above
    what they held before, and call's result."""
    tracemalloc.start()
    try:
        result = call()
        return tracemalloc.get_traced_memory()[1], result
    finally:
        tracemalloc.stop()


COUNT = 100_000


@pytest.mark.parametrize("make", [
    # float64 input, contiguous or strided: read where it lies.
    lambda: (np.linspace(200.0, 1000.0, COUNT), np.tile([0.79, 0.21], (COUNT, 1))),
    lambda: (np.linspace(200.0, 1000.0, 3 * COUNT)[::3],
             np.tile([0.79, 0.21, 0.0], (COUNT, 1))[:, :2]),
    # Broadcast input of another dtype: converted at the size of its values.
    lambda: (np.broadcast_to(np.arange(200, 210, dtype=np.int64), (COUNT // 10, 10)),
             np.broadcast_to(np.array([1, 0], dtype=np.uint8), (COUNT // 10, 10, 2))),
], ids=["contiguous", "strided", "broadcast-int"])
def test_inputs_cost_no_memory_of_their_size(library, direct, make):
    temperatures, fractions = make()
    peak, got = traced_peak(lambda: library.viscosity(temperatures, fractions))
    assert got.size == COUNT and peak < 1.5 * got.nbytes  # the result, and no copy
    for index in (0, 7, COUNT // 3, COUNT - 1):
        where = np.unravel_index(index, got.shape)
        assert bits(got[where]) == bits(direct.mixture("KT38IF_PUGVISC", float(temperatures[where]),
                                                       *map(float, fractions[where])))


def layout(ndim, first, end, operands, shape, strides, species_stride=8):
    """The loop's description of a call, written out from array_loop.h."""
    values = [ndim, first, end, species_stride, *operands, *shape, *strides]
    return struct.pack(f"={len(values)}q", *values)


def address(array):
    return array.__array_interface__["data"][0]


@pytest.mark.parametrize("ndim", [-1, -(2**63), 65, 2**62])
def test_the_loop_refuses_an_axis_count_outside_0_to_64(library, ndim):
    out = np.full(5, -7.0)
    temperatures, fractions = np.full(5, 300.0), np.full((5, 2), 0.5)
    shape = (5,) * max(0, min(ndim, 70))
    call = layout(ndim, 0, 5, (address(temperatures), address(fractions), address(out)),
                  shape, (0,) * (3 * len(shape)))
    assert library._loop(library._pugvisc, call) == -1
    assert library._mean_loop(library._puavmolw, call) == -1
    assert (out == -7.0).all()


def test_the_loop_takes_64_axes(library, direct):
    # Two elements along the first axis and three along the last, the 62
    # between of length 1: as many axes as NumPy 2 makes.
    shape = (2,) + (1,) * 62 + (3,)
    temperatures = np.array([[250.0, 300.0, 350.0], [400.0, 450.0, 500.0]])
    fractions = np.array([[0.79, 0.21], [0.5, 0.5]])
    out = np.full((2, 3), -7.0)
    t_strides = (24,) + (0,) * 62 + (8,)
    x_strides = (16,) + (0,) * 62 + (0,)
    o_strides = (24,) + (0,) * 62 + (8,)
    call = layout(64, 0, 6, (address(temperatures), address(fractions), address(out)), shape,
                  t_strides + x_strides + o_strides)
    assert library._loop(library._pugvisc, call) == 0
    want = [[direct.mixture("KT38IF_PUGVISC", t, *x) for t in row]
            for row, x in zip(temperatures, fractions)]
    assert (bits(out) == bits(want)).all()


def test_numpy_arrays_of_most_axes_are_taken_and_more_refused(library):
    try:
        most = np.full((1,) * 64, 300.0)
    except ValueError:
        pytest.skip(f"NumPy {np.__version__} makes fewer than 64 axes; the loop's own limit "
                    "is tested above")
    assert library.viscosity(most, [0.79, 0.21]).shape == most.shape
    try:
        more = np.full((1,) * 65, 300.0)
    except ValueError:
        return
    with pytest.raises(ValueError, match="axes"):
        library.viscosity(more, [0.79, 0.21])


@pytest.mark.parametrize("shape, first, end", [
    ((2, 3, 4), 0, 24), ((2, 3, 4), 5, 17), ((2, 3, 4), 4, 8), ((2, 3, 4), 4, 7),
    ((2, 3, 4), 23, 24), ((2, 3, 4), 9, 9), ((), 0, 1), ((), 0, 0), ((), 1, 1)])
def test_the_loop_computes_its_chunk_and_nothing_else(library, direct, shape, first, end):
    # A chunk that starts and ends inside rows of a (2, 3, 4) array, and the
    # one element of no axes.
    size = int(np.prod(shape))
    temperatures = np.linspace(100.0, 900.0, size).reshape(shape)
    fractions = np.array([0.79, 0.21])
    out = np.full(shape, -7.0)
    call = layout(len(shape), first, end,
                  (address(temperatures), address(fractions), address(out)),
                  shape, temperatures.strides + (0,) * len(shape) + out.strides)
    assert library._loop(library._pughcapmcv, call) == 0
    want = np.full(size, -7.0)
    want[first:end] = [direct.mixture("KT38IF_PUGHCAPMCV", t, 0.79, 0.21)
                       for t in temperatures.reshape(-1)[first:end]]
    assert (bits(out.reshape(-1)) == bits(want)).all()


def test_a_status_from_the_loop_is_an_error(library, monkeypatch):
    # Refused by the chunk that ends the array, whichever thread runs it.
    monkeypatch.setattr(library, "_loop",
                        lambda routine, layout: -1 if struct.unpack_from("=3q", layout)[2] == 6
                        else 0)
    monkeypatch.setattr(kt38if, "_SMALLEST_CHUNK", 2)
    for workers in (1, 3):
        with pytest.raises(ValueError, match="axes"):
            library.viscosity(np.ones(6), [0.79, 0.21], workers=workers)


def test_chunks_a_thread_cannot_start_for_are_computed_by_the_caller(library, monkeypatch):
    temperatures = np.linspace(200.0, 1000.0, 12)
    whole = library.viscosity(temperatures, [0.79, 0.21])
    monkeypatch.setattr(kt38if, "_SMALLEST_CHUNK", 2)
    # A pool of no threads yet, which this call must start.
    monkeypatch.setattr(kt38if._pool, "_pool", kt38if._pool._Pool())
    started = []
    real_start = _thread.start_new_thread

    def start(function, arguments):
        started.append(function)
        if len(started) > 1:
            raise RuntimeError("can't start new thread")
        return real_start(function, arguments)

    monkeypatch.setattr(_thread, "start_new_thread", start)
    got = library.viscosity(temperatures, [0.79, 0.21], workers=6)
    assert len(started) == 2
    assert (bits(got) == bits(whole)).all()


def chunk_viscosity(chunk):
    return kt38if.viscosity(chunk, [0.79, 0.21])


def test_threads_on_separate_chunks_give_the_same_bits(library):
    temperatures = np.linspace(-50.0, 3000.0, 400_003)
    whole = library.viscosity(temperatures, [0.79, 0.21])
    chunks = np.array_split(temperatures, 4)
    results = [None] * 4
    start = threading.Barrier(4)

    def work(index):
        start.wait()
        results[index] = library.viscosity(chunks[index], [0.79, 0.21])

    threads = [threading.Thread(target=work, args=(i,)) for i in range(4)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    assert (bits(np.concatenate(results)) == bits(whole)).all()


def test_other_processes_give_the_same_bits(library):
    temperatures = np.linspace(10.0, 2000.0, 20_001)
    chunks = np.array_split(temperatures, 3)
    # spawn: each worker starts a new interpreter and loads the library itself.
    context = multiprocessing.get_context("spawn")
    with concurrent.futures.ProcessPoolExecutor(2, mp_context=context) as pool:
        from_module = list(pool.map(chunk_viscosity, chunks))
        from_library = list(pool.map(library.heat_capacity, chunks, [[0.5, 0.5]] * 3))
    assert (bits(np.concatenate(from_module)) ==
            bits(library.viscosity(temperatures, [0.79, 0.21]))).all()
    assert (bits(np.concatenate(from_library)) ==
            bits(library.heat_capacity(temperatures, [0.5, 0.5]))).all()
