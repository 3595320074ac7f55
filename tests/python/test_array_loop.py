"""The package's compiled array loop against the routines called directly
through ctypes, one call per value: the same bits on hard inputs, whatever
the strides and broadcasting; the same bits from threads and from other
processes.  How the loop is loaded is in test_loading.py."""

import concurrent.futures
import ctypes
import multiprocessing
import threading

import numpy as np
import pytest

import kt38if
from kt38if import _loading

HARD_TEMPERATURES = [
    float("nan"), float("inf"), float("-inf"), 0.0, -0.0, 5e-324, -5e-324, 1e-310, -1e-310,
    2.2250738585072014e-308, -4e-307, -1.0, -300.0, 1.5, 46.14, 300.0, 1e308]
HARD_FRACTIONS = [(0.79, 0.21), (1.0, 0.0), (0.0, 1.0), (-0.5, 1.5), (2.0, 3.0), (0.0, 0.0),
                  (5e-324, -1e300), (float("nan"), 0.5)]


class DirectCalls:
    """The five routines called one value at a time through ctypes, with the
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


MIXTURES = [("enthalpy", "KT38IF_PUGENTHM"), ("heat_capacity", "KT38IF_PUGHCAPMCV"),
            ("viscosity", "KT38IF_PUGVISC")]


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


def test_contiguous_float64_input_is_not_copied():
    temperatures = np.linspace(200.0, 1000.0, 1000)
    fractions = np.tile([0.79, 0.21], (1000, 1))
    t_read, x_read, _ = kt38if._broadcast(temperatures, fractions)
    assert np.shares_memory(t_read, temperatures) and np.shares_memory(x_read, fractions)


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
