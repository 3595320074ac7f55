"""Python interface to the kt38if property library.

Calls the library's five exported routines by name, exactly as a host does:
64-bit integers, 1-based positions and one call per value.  Nothing is
computed here; every number comes from the library.  The loop over an array
runs in the package's compiled loop (a small shared library beside this
file), which calls the routines the package resolved once per element, so an
array of values costs about what the same calls cost from C, and every value
has the bits of a single call.  Strided and broadcast arrays are read where
they lie, without a copy of float64 input.

    import numpy as np
    import kt38if

    T = np.linspace(200.0, 1000.0, 9)
    mu = kt38if.viscosity(T, [0.79, 0.21])   # air, Pa*s

Units: temperature in K, molecular weight in g/mol, enthalpy in kJ/mol
(measured from 273.15 K), heat capacity in kJ/(mol*K), viscosity in Pa*s.

Temperatures are a scalar or anything array-like; mole fractions are a pair
(species 1 carries nitrogen's constants, species 2 oxygen's) or an array
whose last axis has length 2.  The temperatures broadcast against the leading
shape of the fractions by NumPy's rules.  A scalar temperature with one pair
gives a float; anything else an ndarray of the broadcast shape.  Fractions
are passed as given: never normalised, negative ones allowed.  NaN and
infinite temperatures are passed through and give what the library gives
(NaN or infinity; the viscosity at 0 K is infinite, or NaN where a fraction
is zero).

Bad input raises before any call: ValueError when the last axis of the
fractions is not 2 or the shapes do not broadcast, TypeError, naming the
Python type, when a value is not a real number (a bool is not one; every
numbers.Real is), TypeError for a masked array (its masked values would be
computed), OverflowError, naming the argument, for an integer too large for
a double.  np.matrix and other ndarray subclasses are taken as plain arrays.

The library is found as Library() describes; the module-level functions share
one Library, loaded on first use.  A Library pickles by its path, so it and
the module-level functions can be handed to other processes
(multiprocessing, concurrent.futures, Dask), where each loads the library
itself.  Calls release the GIL while the library computes: threads that work
on separate chunks of an array run in parallel.
"""

from __future__ import annotations

import ctypes
import numbers
import os
import threading
from typing import Any, Optional, Union

import numpy as np
import numpy.typing as npt

from . import _array_loop, _loading
from ._version import __version__

Real = Union[float, npt.NDArray[np.float64]]

__all__ = [
    "Library",
    "__version__",
    "enthalpy",
    "heat_capacity",
    "mean_molecular_weight",
    "molecular_weights",
    "viscosity",
]

# The state array the routines read: (T, unused, x1, x2), IVPTR = (1, 2, 3),
# IXPTR = 3, and the result at position 1 of a one-element RPROPS.
_NSPEC = 2


# NumPy's kinds of array that hold no real numbers, by the Python type of
# their elements.
_KIND_NAMES = {"b": "bool", "c": "complex", "U": "str", "S": "bytes", "M": "datetime64",
               "m": "timedelta64", "V": "bytes"}


def _is_real(value):
    return isinstance(value, (numbers.Real, np.integer, np.floating)) and not isinstance(
        value, (bool, np.bool_))


def _as_float64(values, what):
    try:
        return np.asarray(values, dtype=np.float64)
    except OverflowError:
        raise OverflowError(f"{what}: an integer too large for a double") from None


def _real_array(values, what):
    """values as float64, or TypeError naming the Python type that is not a
    real number (bool included: True is no temperature).  Masked arrays are
    refused: the library would compute the masked values."""
    if isinstance(values, np.ma.MaskedArray):
        raise TypeError(f"{what} must not be a masked array: pass its filled values "
                        "(numpy.ma.filled) and mask the result")
    if isinstance(values, np.ndarray):
        # np.matrix and other subclasses: their values, as a plain array.
        values = np.asarray(values)
    else:
        # Look at the Python objects themselves: NumPy would turn a bool
        # among floats into 0.0 or 1.0.
        for value in np.asarray(values, dtype=object).reshape(-1):
            if not _is_real(value):
                raise TypeError(f"{what} must be real numbers, not {type(value).__name__}")
        return _as_float64(values, what)
    if values.dtype.kind in "iuf":
        return values.astype(np.float64, copy=False)
    name = _KIND_NAMES.get(values.dtype.kind, "object")
    if values.dtype.kind == "O":
        for value in values.reshape(-1):
            if not _is_real(value):
                name = type(value).__name__
                break
        else:
            return _as_float64(values, what)
    raise TypeError(f"{what} must be real numbers, not {name}")


def _fractions(x):
    fractions = _real_array(x, "mole fractions")
    if fractions.ndim == 0 or fractions.shape[-1] != _NSPEC:
        raise ValueError(
            f"mole fractions need a last axis of length {_NSPEC}, got shape {fractions.shape}"
        )
    return fractions


def _broadcast(temperature_k, x):
    temperatures = _real_array(temperature_k, "temperatures")
    fractions = _fractions(x)
    try:
        shape = np.broadcast_shapes(temperatures.shape, fractions.shape[:-1])
    except ValueError:
        raise ValueError(
            f"temperatures of shape {temperatures.shape} do not broadcast against "
            f"mole fractions of shape {fractions.shape}"
        ) from None
    temperatures = np.broadcast_to(temperatures, shape)
    fractions = np.broadcast_to(fractions, shape + (_NSPEC,))
    return temperatures, fractions, shape


def _result(values, shape):
    return float(values.reshape(())) if shape == () else values


# A scalar call with a pair of floats goes straight to the loop's one-element
# entry, without building arrays.
_FLOATS = (float, np.float64)


def _float_pair(x):
    return (type(x) in (tuple, list) and len(x) == _NSPEC and type(x[0]) in _FLOATS
            and type(x[1]) in _FLOATS)


def _checked(status):
    if status != 0:
        raise ValueError("the arrays have more axes than the array loop takes (64)")


class Library:
    """One loaded kt38if library: the file it loaded, and only that file.

    Library(path) loads exactly the file at path, made absolute against the
    current folder.  Library() takes the file KT38IF_LIBRARY names, else the
    package's own places, in the order the table program's manual page
    states (man kt38if-table, section LIBRARY SEARCH); never PATH,
    LD_LIBRARY_PATH or the system loader's search.

    Whatever is found is opened once, checked and loaded through that same
    open file.  OSError names the file and what is wrong with it (missing,
    not a regular file, of another kind of processor, truncated or damaged,
    refused by the system loader, lacking a routine), or names every place
    tried and how to name the library; nothing found at one place is ever
    passed over for another.  The package's array loop is loaded the same
    way.

    path is the absolute path of the file loaded.  A Library pickles to that
    path: unpickled in another process, it loads that file there, or raises
    OSError naming it.
    """

    path: str

    def __init__(self, path: Optional[Union[str, os.PathLike]] = None) -> None:
        self.path, self._library = _loading.load(path)
        routines = _loading.resolve(self._library, self.path)
        self._loop, self._mean_loop, self._one, self._mean_one = _array_loop.load()
        self._pumolwts = routines["KT38IF_PUMOLWTS"]
        # The loop calls the routines through the addresses resolved here.
        address = {name: ctypes.cast(routine, ctypes.c_void_p).value
                   for name, routine in routines.items()}
        self._puavmolw = address["KT38IF_PUAVMOLW"]
        self._pugenthm = address["KT38IF_PUGENTHM"]
        self._pughcapmcv = address["KT38IF_PUGHCAPMCV"]
        self._pugvisc = address["KT38IF_PUGVISC"]

    def __repr__(self) -> str:
        return f"kt38if.Library({self.path!r})"

    def __reduce__(self) -> Any:
        return (Library, (self.path,))

    def molecular_weights(self) -> npt.NDArray[np.float64]:
        """The species' molecular weights, g/mol: array([28., 32.])."""
        rprops = (ctypes.c_double * _NSPEC)()
        nspec = ctypes.c_int64(_NSPEC)
        ipptr = ctypes.c_int64(1)
        self._pumolwts(None, None, rprops, ctypes.byref(nspec), None, ctypes.byref(ipptr), None)
        return np.array(rprops[:], dtype=np.float64)

    def mean_molecular_weight(self, x: npt.ArrayLike) -> Real:
        """Mean molecular weight of the mixture, g/mol."""
        routine = self._puavmolw
        if _float_pair(x):
            return self._mean_one(routine, x[0], x[1])
        fractions = _fractions(x)
        shape = fractions.shape[:-1]
        out = np.empty(shape)
        strides = np.array(fractions.strides[:-1], dtype=np.int64)
        dims = np.array(shape, dtype=np.int64)
        _checked(self._mean_loop(routine, len(shape), dims.ctypes.data, fractions.ctypes.data,
                                 strides.ctypes.data, fractions.strides[-1], out.ctypes.data))
        return _result(out, shape)

    def enthalpy(self, temperature_k: npt.ArrayLike, x: npt.ArrayLike) -> Real:
        """Molar enthalpy from 273.15 K, kJ/mol."""
        return self._mixture(self._pugenthm, temperature_k, x)

    def heat_capacity(self, temperature_k: npt.ArrayLike, x: npt.ArrayLike) -> Real:
        """Molar heat capacity, kJ/(mol*K)."""
        return self._mixture(self._pughcapmcv, temperature_k, x)

    def viscosity(self, temperature_k: npt.ArrayLike, x: npt.ArrayLike) -> Real:
        """Viscosity, Pa*s."""
        return self._mixture(self._pugvisc, temperature_k, x)

    def _mixture(self, routine, temperature_k, x):
        if type(temperature_k) in _FLOATS and _float_pair(x):
            return self._one(routine, temperature_k, x[0], x[1])
        temperatures, fractions, shape = _broadcast(temperature_k, x)
        out = np.empty(shape)
        dims = np.array(shape, dtype=np.int64)
        strides = np.array(temperatures.strides + fractions.strides[:-1], dtype=np.int64)
        t_strides = strides.ctypes.data
        _checked(self._loop(routine, len(shape), dims.ctypes.data, temperatures.ctypes.data,
                            t_strides, fractions.ctypes.data, t_strides + 8 * len(shape),
                            fractions.strides[-1], out.ctypes.data))
        return _result(out, shape)


_shared = None
_shared_lock = threading.Lock()


def _library() -> Library:
    global _shared
    shared = _shared
    if shared is None:
        with _shared_lock:
            if _shared is None:
                _shared = Library()
            shared = _shared
    return shared


def molecular_weights() -> npt.NDArray[np.float64]:
    """The species' molecular weights, g/mol, from the shared Library."""
    return _library().molecular_weights()


def mean_molecular_weight(x: npt.ArrayLike) -> Real:
    """Mean molecular weight of the mixture, g/mol, from the shared Library."""
    return _library().mean_molecular_weight(x)


def enthalpy(temperature_k: npt.ArrayLike, x: npt.ArrayLike) -> Real:
    """Molar enthalpy from 273.15 K, kJ/mol, from the shared Library."""
    return _library().enthalpy(temperature_k, x)


def heat_capacity(temperature_k: npt.ArrayLike, x: npt.ArrayLike) -> Real:
    """Molar heat capacity, kJ/(mol*K), from the shared Library."""
    return _library().heat_capacity(temperature_k, x)


def viscosity(temperature_k: npt.ArrayLike, x: npt.ArrayLike) -> Real:
    """Viscosity, Pa*s, from the shared Library."""
    return _library().viscosity(temperature_k, x)
