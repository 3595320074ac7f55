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
import subprocess

import numpy as np
import pytest

import kt38if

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


TEMPERATURES = [1.5, 10.0, 46.14, 51.5, 77.0, 200.0, 273.15, 300.0, 500.0, 1000.0, 2500.0]
COMPOSITIONS = [(0.79, 0.21), (1.0, 0.0), (0.0, 1.0), (0.5, 0.5), (-0.5, 1.5)]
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
     ((3, 1), (4, 2), (3, 4)), ((2, 3), (1, 3, 2), (2, 3)), ((0,), (2,), (0,))],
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


def test_mean_molecular_weight_keeps_the_leading_shape():
    got = kt38if.mean_molecular_weight(np.full((2, 3, 2), 0.5))
    assert got.shape == (2, 3) and (got == 30.0).all()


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
     (300, [fractions.Fraction(79, 100), 0.21]), (np.float32(300.0), (0.79, 0.21))],
)
def test_every_real_number_is_taken(library, temperature, x):
    assert library.viscosity(temperature, x) == library.viscosity(300.0, [0.79, 0.21])


def test_an_integer_too_large_names_the_argument(library):
    with pytest.raises(OverflowError, match="^temperatures: "):
        library.viscosity([2**1100], [0.79, 0.21])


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
