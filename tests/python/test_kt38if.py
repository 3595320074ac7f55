"""The Python interface against independent evaluations of the documented
formulas, the table program's output, NumPy's broadcasting rules and bad
input.

Environment: KT38IF_LIBRARY (optional) names the library to load;
KT38IF_TABLE the kt38if-table program, for the test that needs it.  The
array loop has tests of its own (test_array_loop.py), and so has loading
(test_loading.py).
"""

import decimal
import fractions
import math
import os
import shutil
import struct
import subprocess
import sys

import numpy as np
import pytest

import kt38if
from kt38if import _pool

# The documented formulas, in the documented order, in IEEE doubles, with the
# constants written out again: an evaluation of its own, on purpose
# independent of the library's source.
CPCOEF = ((31.15, -0.01356, 2.679e-5, -1.168e-8), (28.106, -3.68e-6, 1.745e-5, -1.065e-8))
VISCOEF = ((90.3, 46.14), (85.68, 51.5))


def species_cp(i, t):
    a, b, c, d = CPCOEF[i]
    return ((d * t + c) * t + b) * t + a


def cp_sum(t, x1, x2):
    return x1 * species_cp(0, t) + x2 * species_cp(1, t)


def expected_heat_capacity(t, x1, x2):
    return cp_sum(t, x1, x2) * 0.001


def expected_enthalpy(t, x1, x2):
    return (cp_sum(t, x1, x2) * 0.001) * (t - 273.15)


def power_of_ten(exponent):
    """10^exponent correctly rounded to a double: to 60 digits in decimal,
    then rounded once more by float(), which no value comes near enough to a
    halfway point to spoil.  Python's own ** is the platform's pow, which
    is not correctly rounded."""
    with decimal.localcontext() as context:
        context.prec = 60
        context.Emin = -9999
        return float(decimal.Decimal(10) ** decimal.Decimal(exponent))


def expected_viscosity(t, x1, x2):
    r = 1.0 / t
    mu = [power_of_ten((r - 1.0 / b) * a) for a, b in VISCOEF]
    return (x1 * mu[0] + x2 * mu[1]) * 0.001


# Values outside the physical range are computed too (T = -300 K, fractions
# that do not sum to 1), as the docstrings and the README say.
TEMPERATURES = [-300.0, 1.5, 10.0, 46.14, 51.5, 77.0, 200.0, 273.15, 300.0, 500.0, 1000.0,
                2500.0]
COMPOSITIONS = [(0.79, 0.21), (1.0, 0.0), (0.0, 1.0), (0.5, 0.5), (-0.5, 1.5), (1.0, 1.0)]
MIXTURE_FUNCTIONS = [
    (kt38if.enthalpy, expected_enthalpy),
    (kt38if.heat_capacity, expected_heat_capacity),
    (kt38if.viscosity, expected_viscosity),
]


@pytest.fixture(name="library")
def fixture_library():
    return kt38if.Library()


def test_molecular_weights():
    weights = kt38if.molecular_weights()
    assert isinstance(weights, np.ndarray)
    assert weights.tolist() == [28.0, 32.0]


@pytest.mark.parametrize(
    "x, expected",
    [((1.0, 0.0), 28.0), ((0.0, 1.0), 32.0), ((0.5, 0.5), 30.0), ((0.79, 0.21), 28.84),
     ((-1.0, 2.0), 36.0)],
)
def test_mean_molecular_weight(x, expected):
    value = kt38if.mean_molecular_weight(x)
    assert isinstance(value, float)
    assert value == expected


@pytest.mark.parametrize("function, formula", MIXTURE_FUNCTIONS)
def test_mixture_values_are_the_formulas_bit_for_bit(function, formula):
    for x1, x2 in COMPOSITIONS:
        got = function(np.array(TEMPERATURES), [x1, x2])
        want = np.array([formula(t, x1, x2) for t in TEMPERATURES])
        assert got.tolist() == want.tolist(), (function.__name__, x1, x2)


def test_scalar_temperature_and_one_pair_give_a_float():
    value = kt38if.viscosity(300.0, (0.79, 0.21))
    assert isinstance(value, float)
    assert value == 2.6232594634871354e-05


def test_non_finite_temperatures_pass_through():
    assert math.isnan(kt38if.heat_capacity(math.nan, [0.79, 0.21]))
    assert kt38if.viscosity(0.0, [0.79, 0.21]) == math.inf
    assert math.isnan(kt38if.viscosity(0.0, [1.0, 0.0]))
    assert kt38if.enthalpy(math.inf, [0.79, 0.21]) == expected_enthalpy(math.inf, 0.79, 0.21)


@pytest.mark.parametrize(
    "t_shape, x_shape, shape",
    [((), (2,), ()), ((1,), (2,), (1,)), ((3,), (2,), (3,)), ((), (4, 2), (4,)), ((4,), (4, 2), (4,)),
     ((3, 1), (4, 2), (3, 4)), ((2, 3), (1, 3, 2), (2, 3)), ((0,), (2,), (0,)),
     ((), (1, 2), (1,)), ((2, 1, 3), (4, 1, 2), (2, 4, 3))],
)
def test_temperatures_broadcast_against_the_leading_shape_of_the_fractions(
    t_shape, x_shape, shape
):
    temperatures = np.linspace(250.0, 900.0, int(np.prod(t_shape))).reshape(t_shape)
    fractions = np.random.default_rng(7).uniform(-0.5, 1.5, x_shape)
    got = kt38if.enthalpy(temperatures, fractions)
    if shape == ():
        assert isinstance(got, float)
    else:
        assert isinstance(got, np.ndarray) and got.shape == shape
    t_b, x_b = np.broadcast_arrays(temperatures[..., None], fractions)
    want = [expected_enthalpy(t[0], x[0], x[1])
            for t, x in zip(t_b.reshape(-1, 2), x_b.reshape(-1, 2))]
    assert np.asarray(got).reshape(-1).tolist() == want


def read_only(array):
    array.flags.writeable = False
    return array


# A float64 ndarray of temperatures with a list or tuple of two floats takes
# a path of its own: every layout it meets, and calls that alternate pairs
# sharing one of their float objects, each get what the formula gives.
@pytest.mark.parametrize(
    "temperatures",
    [np.array([]), np.linspace(250.0, 900.0, 7), read_only(np.linspace(250.0, 900.0, 7)),
     np.linspace(250.0, 900.0, 6).reshape(2, 3), np.linspace(250.0, 900.0, 12)[::3],
     np.empty((3, 0))],
    ids=["empty", "contiguous", "read-only", "two axes", "strided", "empty, two axes"])
def test_an_array_with_one_pair_of_floats_is_each_value_with_that_pair(temperatures):
    first = 0.79
    for pair in ([first, 0.21], (first, 0.5), [first, 0.21], (0.21, first)):
        got = kt38if.enthalpy(temperatures, pair)
        assert isinstance(got, np.ndarray) and got.shape == temperatures.shape
        assert got.reshape(-1).tolist() == [
            expected_enthalpy(t, *pair) for t in temperatures.reshape(-1).tolist()]


def test_mean_molecular_weight_keeps_the_leading_shape():
    got = kt38if.mean_molecular_weight(np.full((2, 3, 2), 0.5))
    assert got.shape == (2, 3) and (got == 30.0).all()


AIR = [0.79, 0.21]


class RefusingRoutine:
    """Stands in for a routine that must not be called."""

    def __call__(self, *arguments):
        raise AssertionError("the library was called")


@pytest.mark.parametrize(
    "call, error",
    [
        (lambda lib: lib.viscosity(300.0, [0.79, 0.21, 0.0]), ValueError),
        (lambda lib: lib.viscosity(300.0, 0.79), ValueError),
        (lambda lib: lib.viscosity(300.0, [0.79]), ValueError),
        (lambda lib: lib.viscosity(True, [0.79, 0.21]), TypeError),
        (lambda lib: lib.viscosity(300.0, [True, False]), TypeError),
        (lambda lib: lib.viscosity(300.0, [0.79, True]), TypeError),
        (lambda lib: lib.viscosity(300.0, (True, 0.21)), TypeError),
        (lambda lib: lib.viscosity(300.0, np.array([True, False])), TypeError),
        (lambda lib: lib.viscosity(np.array([300.0, True], dtype=object), AIR), TypeError),
        (lambda lib: lib.viscosity([300.0, False], [0.79, 0.21]), TypeError),
        (lambda lib: lib.viscosity([300.0, 400.0, 500.0], np.ones((4, 2))), ValueError),
        (lambda lib: lib.mean_molecular_weight([[0.5, 0.5, 0.0]]), ValueError),
        (lambda lib: lib.viscosity("300", [0.79, 0.21]), TypeError),
        (lambda lib: lib.viscosity(300.0, ["0.79", "0.21"]), TypeError),
        (lambda lib: lib.viscosity(None, [0.79, 0.21]), TypeError),
        (lambda lib: lib.heat_capacity(300.0 + 1j, [0.79, 0.21]), TypeError),
        (lambda lib: lib.mean_molecular_weight([None, 0.5]), TypeError),
        (lambda lib: lib.viscosity(np.array([True, False]), [0.79, 0.21]), TypeError),
        (lambda lib: lib.viscosity(np.ma.masked_array([300.0, 1.0], [False, True]),
                                   [0.79, 0.21]), TypeError),
        (lambda lib: lib.heat_capacity(2**1100, [0.79, 0.21]), OverflowError),
        (lambda lib: lib.mean_molecular_weight([2**1100, 0]), OverflowError),
        (lambda lib: lib.viscosity(300.0, [0.79, 0.21], workers=0), ValueError),
        (lambda lib: lib.viscosity(np.ones(3), [0.79, 0.21], workers=-2), ValueError),
        (lambda lib: lib.mean_molecular_weight([0.79, 0.21], workers=0), ValueError),
        (lambda lib: lib.viscosity(np.ones(3), [0.79, 0.21], workers=2.0), TypeError),
        (lambda lib: lib.viscosity(np.ones(3), [0.79, 0.21], workers="2"), TypeError),
        (lambda lib: lib.viscosity(np.ones(3), [0.79, 0.21], workers=True), TypeError),
        # A scalar call takes its own path first: True and 1.0 are no worker count there
        # either.
        (lambda lib: lib.viscosity(300.0, [0.79, 0.21], workers=True), TypeError),
        (lambda lib: lib.viscosity(300.0, [0.79, 0.21], workers=1.0), TypeError),
    ] + [(lambda lib, out=out: lib.viscosity(np.ones(3), [0.79, 0.21], out=out()), error)
         for out, error in [
             (lambda: [0.0, 0.0, 0.0], TypeError),
             (lambda: np.empty(3, dtype=np.float32), TypeError),
             (lambda: np.empty(3, dtype=">f8"), TypeError),
             (lambda: np.empty(3, dtype=np.int64), TypeError),
             (lambda: np.ma.masked_array(np.empty(3)), TypeError),
             (lambda: np.empty(4), ValueError),
             (lambda: np.empty((3, 1)), ValueError),
             (lambda: np.empty(()), ValueError),
             (lambda: np.broadcast_to(np.empty(1), (3,)), ValueError),
         ]] + [
        (lambda lib: lib.viscosity(300.0, [0.79, 0.21], out=np.empty(1)), ValueError),
        (lambda lib: lib.mean_molecular_weight([0.79, 0.21], out=np.empty(2)), ValueError),
        (lambda lib: lib.mean_molecular_weight(np.ones((3, 2)), out=np.empty(3, np.float32)),
         TypeError),
    ],
)
def test_bad_input_raises_before_any_call(library, call, error):
    for name in ("_loop", "_mean_loop", "_one", "_mean_one"):
        setattr(library, name, RefusingRoutine())
    with pytest.raises(error):
        call(library)


@pytest.mark.parametrize(
    "value, type_name",
    [("300", "str"), (None, "NoneType"), (300.0 + 1j, "complex"), (True, "bool"),
     ([300.0, None], "NoneType")],
)
def test_type_errors_name_the_python_type(library, value, type_name):
    with pytest.raises(TypeError, match=f"not {type_name}$"):
        library.viscosity(value, [0.79, 0.21])


@pytest.mark.parametrize(
    "temperature, x",
    [(fractions.Fraction(300), [0.79, 0.21]),
     (300, [fractions.Fraction(79, 100), 0.21]), (np.float32(300.0), (0.79, 0.21)),
     (np.uint16(300), [np.float64(0.79), 0.21]), (np.int64(300), np.array([0.79, 0.21])),
     (np.longdouble(300), (np.longdouble(0.79), np.float32(0.21).item() * 0 + 0.21)),
     (np.array(300), [0.79, 0.21]), (np.array(300.0), [0.79, 0.21]),
     (np.array([[300]], dtype=np.uint64), [0.79, 0.21]), (np.array([[300.0]]), [0.79, 0.21])],
)
def test_every_real_number_is_taken(library, temperature, x):
    want = 2.6232594634871354e-05 if np.shape(temperature) == () else [[2.6232594634871354e-05]]
    got = library.viscosity(temperature, x)
    assert type(got) is (float if np.shape(temperature) == () else np.ndarray)
    assert np.asarray(got).tolist() == want


@pytest.mark.parametrize("value", [2**1100, -(2**1024)])
def test_an_integer_too_large_names_the_argument(library, value):
    for temperatures in (value, [value], np.array([value, 1], dtype=object)):
        with pytest.raises(OverflowError, match="^temperatures: an integer too large"):
            library.viscosity(temperatures, [0.79, 0.21])
    for x in ([0, value], [[0.5, 0.5], [0, value]]):
        with pytest.raises(OverflowError, match="^mole fractions: an integer too large"):
            library.heat_capacity(np.ones(2), x)


HUGE = np.longdouble("1e4000") if np.finfo(np.longdouble).maxexp > 1024 else None


@pytest.mark.skipif(HUGE is None, reason="a long double here is a double")
@pytest.mark.parametrize("wrap", [lambda v: v, lambda v: [v], lambda v: np.array([v, 1]),
                                  lambda v: np.array([-v], dtype=object)])
def test_a_long_double_beyond_a_double_names_the_argument(library, wrap):
    with pytest.raises(OverflowError, match="^temperatures: a number beyond the range"):
        library.viscosity(wrap(HUGE), [0.79, 0.21])
    with pytest.raises(OverflowError, match="^mole fractions: a number beyond the range"):
        library.mean_molecular_weight(np.array([HUGE, 0.0]) * np.ones((2, 1)))
    # The infinities a long double holds stay infinities.
    assert library.enthalpy(np.longdouble("inf"), [0.79, 0.21]) == expected_enthalpy(
        math.inf, 0.79, 0.21)


def test_import_leaves_numpy_typing_alone():
    # numpy.typing costs more to import than the package itself: only a
    # type checker reads the annotations that name it.
    script = "import sys, kt38if; print('numpy.typing' in sys.modules)"
    run = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True,
                         check=True)
    assert run.stdout.strip() == "False"


def strided_out(shape):
    """A float64 array of shape whose elements lie apart and in reverse
    order along the last axis, inside a larger array of sentinels."""
    whole = np.full(shape[:-1] + (3 * shape[-1],), -7.0)
    return whole, whole[..., ::-3]


@pytest.mark.parametrize("function, args", [
    ("viscosity", (np.linspace(200.0, 900.0, 12).reshape(3, 4), AIR)),
    ("enthalpy", (np.linspace(200.0, 900.0, 4), np.full((3, 1, 2), 0.5))),
    ("mean_molecular_weight", (np.random.default_rng(5).uniform(-1, 2, (3, 4, 2)),)),
])
def test_out_is_written_in_place_and_returned(library, function, args):
    want = getattr(library, function)(*args)
    whole, out = strided_out(want.shape)
    assert getattr(library, function)(*args, out=out) is out
    assert out.tolist() == want.tolist()
    assert (whole.reshape(-1) == -7.0).sum() == 2 * want.size  # nothing but out written
    fortran = np.asfortranarray(np.empty(want.shape))
    assert getattr(library, function)(*args, out=fortran).tolist() == want.tolist()


def test_out_of_a_single_value_is_a_0d_array(library):
    out = np.empty(())
    assert library.viscosity(300, AIR, out=out) is out
    assert out[()] == 2.6232594634871354e-05
    out = np.empty(())
    assert library.mean_molecular_weight((0.5, 0.5), out=out) is out and out[()] == 30.0


def test_out_may_be_an_input(library):
    temperatures = np.linspace(200.0, 1000.0, 9)
    want = library.viscosity(temperatures, AIR)
    # Element by element in place, and in reverse over the same memory.
    same = temperatures.copy()
    assert library.viscosity(same, AIR, out=same).tolist() == want.tolist()
    reverse = temperatures.copy()
    assert library.viscosity(reverse, AIR, out=reverse[::-1]).tolist() == want.tolist()
    # The same first element, other strides: each value written lands where
    # a later one is read.
    spread = np.linspace(200.0, 1000.0, 9)
    assert library.viscosity(spread[:5], AIR, out=spread[::2]).tolist() == want[:5].tolist()
    fractions = np.tile(AIR, (9, 1))
    out = fractions[::-1, 1]
    library.heat_capacity(temperatures, fractions, out=out)
    assert out.tolist() == library.heat_capacity(temperatures, AIR).tolist()
    fractions = np.linspace(-1.0, 2.0, 18).reshape(9, 2)
    want = library.mean_molecular_weight(fractions)
    assert library.mean_molecular_weight(fractions, out=fractions[::-1, 0]).tolist() == \
        want.tolist()


def test_workers_split_the_array_in_chunks_with_the_same_bits(library, monkeypatch):
    # Chunks of at most 7 elements, so that a small array of odd extents
    # splits inside its rows; every chunk is one call of the loop, and the
    # pool's workers offered the call are those asked for beside the caller.
    monkeypatch.setattr(kt38if, "_SMALLEST_CHUNK", 7)
    temperatures = np.linspace(-50.0, 3000.0, 5 * 11 * 13).reshape(5, 11, 13)[:, ::2, ::-1]
    fractions = np.random.default_rng(11).uniform(-0.5, 1.5, (11, 2))[::2, None, :]
    whole = library.viscosity(temperatures, fractions)
    chunks = []
    loop = library._loop

    def counted(routine, layout):
        chunks.append(struct.unpack_from("=3q", layout)[1:])
        return loop(routine, layout)

    offered = []
    offer = _pool._pool.offer

    def counted_offer(call):
        offered.append(call.workers)
        return offer(call)

    monkeypatch.setattr(library, "_loop", counted)
    monkeypatch.setattr(_pool._pool, "offer", counted_offer)
    monkeypatch.setattr(kt38if, "_cores", lambda: 5)
    for workers, threads in [(1, 1), (2, 2), (3, 3), (np.int64(4), 4), (-1, 5), (100, 390 // 7)]:
        chunks.clear()
        offered.clear()
        got = library.viscosity(temperatures, fractions, workers=workers)
        assert got.view(np.uint64).tolist() == whole.view(np.uint64).tolist(), workers
        assert offered == ([] if threads == 1 else [threads - 1])
        bounds = sorted(chunks)
        assert len(bounds) == (1 if threads == 1 else 56)
        assert threads == 1 or all(end - start <= 7 for start, end in bounds)
        assert bounds[0][0] == 0 and bounds[-1][1] == whole.size
        assert all(end == start for (_, end), (start, _) in zip(bounds, bounds[1:]))
    out = np.empty(whole.shape)
    library.viscosity(temperatures, fractions, out=out, workers=3)
    assert out.view(np.uint64).tolist() == whole.view(np.uint64).tolist()
    fields = np.broadcast_to(fractions, (6, 6, 2))
    assert (library.mean_molecular_weight(fields, workers=4).tolist() ==
            library.mean_molecular_weight(fields).tolist())


def test_every_core_is_the_cores_the_process_may_run_on():
    if not hasattr(os, "sched_setaffinity"):
        pytest.skip("no affinity here")
    core = min(os.sched_getaffinity(0))
    script = f"import os, kt38if; os.sched_setaffinity(0, {{{core}}}); print(kt38if._cores())"
    run = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True,
                         check=True)
    assert run.stdout.strip() == "1"


@pytest.mark.parametrize("name", ["mean_molecular_weight", "enthalpy", "heat_capacity",
                                  "viscosity"])
def test_docstrings_give_units_shapes_and_errors(name):
    import inspect
    unit = {"mean_molecular_weight": "g/mol", "enthalpy": "kJ/mol",
            "heat_capacity": "kJ/(mol*K)", "viscosity": "Pa*s"}[name]
    for function in (getattr(kt38if, name), getattr(kt38if.Library, name)):
        doc = inspect.getdoc(function)
        for needed in (unit, "last axis has length 2", "out:", "workers:", "Raises",
                       "ValueError", "TypeError", "OverflowError", "computed, not refused"):
            assert needed in doc, (function, needed)
        assert "Real" not in str(inspect.signature(function).return_annotation).split("[")[0]
        if name != "mean_molecular_weight":
            assert "temperatures in K" in doc


@pytest.mark.filterwarnings("ignore::PendingDeprecationWarning")
def test_a_matrix_of_fractions_is_a_plain_array(library):
    got = library.mean_molecular_weight(np.matrix([[0.5, 0.5], [1.0, 0.0]]))
    assert isinstance(got, np.ndarray) and not isinstance(got, np.matrix)
    assert got.tolist() == [30.0, 28.0]


def test_agrees_with_the_table_program():
    table = os.environ.get("KT38IF_TABLE")
    if not table:
        pytest.skip("KT38IF_TABLE names no table program")
    for x1, x2 in [(0.79, 0.21), (-0.5, 1.5)]:
        output = subprocess.run(
            [table, "--csv", "--x", f"{x1},{x2}", "--from", "50", "--to", "3000", "--step", "37.5"],
            check=True, capture_output=True, text=True).stdout
        rows = np.array([[float(v) for v in line.split(",")]
                         for line in output.splitlines()[1:]])
        temperatures = rows[:, 0]
        assert kt38if.mean_molecular_weight([x1, x2]) == rows[0, 1]
        assert kt38if.enthalpy(temperatures, [x1, x2]).tolist() == rows[:, 2].tolist()
        assert kt38if.heat_capacity(temperatures, [x1, x2]).tolist() == rows[:, 3].tolist()
        assert kt38if.viscosity(temperatures, [x1, x2]).tolist() == rows[:, 4].tolist()
