"""Python interface to the kt38if property library.

Calls the library's exported routines by name, exactly as a host does:
64-bit integers, 1-based positions and one call per value.  Nothing is
computed here in Python.  The loop over an array runs in the package's
compiled loop (a small shared library beside this file).  For the very
library the package was built with, the loop evaluates that library's own
algorithm, from the same sources, on several values at once, with the bits
one call gives for each (Library.vectorised); for any other file it calls
the file's routine once per element, so an array of values costs about what
the same calls cost from C.  Either way every value has the bits of a single
call.  Strided and broadcast arrays are read where they lie, without a copy
of float64 input.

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
are passed as given: never normalised, negative ones allowed, and values
outside the physical range are computed, not refused.  Each array function
also takes out= (written in place, as NumPy's ufuncs take it) and workers=
(threads, as SciPy's functions take it).  What each function takes, returns
and raises is in its own docstring: help(kt38if.viscosity).

The library is found as Library() describes; the module-level functions share
one Library, loaded on first use.  A Library pickles by its path, so it and
the module-level functions can be handed to other processes
(multiprocessing, concurrent.futures, Dask), where each loads the library
itself.  Calls release the GIL while the library computes: threads that work
on separate chunks of an array run in parallel.
"""

from __future__ import annotations

import ctypes
import math
import numbers
import os
import struct
import textwrap
import threading
from typing import Any, Optional, Union

import numpy as np

from . import _array_loop, _loading, _pool, _routines
from ._routines import *  # noqa: F403 (the module functions, one a routine)
from ._version import __version__

__all__ = ["Library", "__version__"]
__all__ += _routines.__all__

# The state array the routines read: (T, unused, x1, x2), IVPTR = (1, 2, 3),
# IXPTR = 3, and the result at position 1 of a one-element RPROPS.
_NSPEC = 2

_FLOAT64 = np.dtype(np.float64)

# NumPy's kinds of array that hold no real numbers, by the Python type of
# their elements.
_KIND_NAMES = {"b": "bool", "c": "complex", "U": "str", "S": "bytes", "M": "datetime64",
               "m": "timedelta64", "V": "bytes"}

_NUMPY_REALS = (np.integer, np.floating)

# NumPy's scalar types whose every value a double holds or rounds to: all
# but the long double.
_NUMPY_DOUBLES = frozenset(np.dtype(code).type for code in np.typecodes["AllInteger"] + "efd")


def _is_real(value):
    return isinstance(value, (numbers.Real, np.integer, np.floating)) and not isinstance(
        value, (bool, np.bool_))


def _too_large_integer(what):
    return OverflowError(f"{what}: an integer too large for a double")


def _beyond_double(what):
    return OverflowError(f"{what}: a number beyond the range of a double")


def _scalar(value, what):
    """value as a float when it is one real number of a type read without
    NumPy's help (float, int, a NumPy integer or floating scalar), else
    None, for the general path to judge."""
    kind = type(value)
    if kind is float:
        return value
    if kind is int:
        try:
            return float(value)
        except OverflowError:
            raise _too_large_integer(what) from None
    if kind in _NUMPY_DOUBLES:
        return float(value)
    if isinstance(value, _NUMPY_REALS):
        number = float(value)
        # A long double may lie beyond the range of a double, which float()
        # makes infinite without a word.
        if math.isinf(number) and not np.isinf(value):
            raise _beyond_double(what)
        return number
    return None


def _pair(x):
    """x as two floats (a list or tuple) when it is a list or tuple of two
    such numbers, or a float64 array of shape (2,), else None."""
    kind = type(x)
    if kind is list or kind is tuple:
        if len(x) == _NSPEC:
            first, second = x
            if type(first) is float and type(second) is float:
                return x
            first = _scalar(first, "mole fractions")
            if first is not None:
                second = _scalar(second, "mole fractions")
                if second is not None:
                    return first, second
    elif kind is np.ndarray and x.shape == (_NSPEC,) and x.dtype == _FLOAT64:
        return tuple(x.tolist())
    return None


def _as_float64(values, what):
    """values as float64; a number beyond the range of a double (an integer,
    a long double) is an OverflowError naming the argument, never an
    infinity."""
    try:
        # Casts raise here from NumPy 1.24 on, the package's floor
        # (pyproject.toml).
        with np.errstate(over="raise"):
            return np.asarray(values, dtype=np.float64)
    except OverflowError:
        raise _too_large_integer(what) from None
    except FloatingPointError:
        raise _beyond_double(what) from None


def _broadcast_base(array):
    """The part of a broadcast array that holds its values: one element
    along each axis of stride zero, so that a conversion does not
    materialise the broadcast."""
    if array.size == 0 or 0 not in array.strides:
        return array
    return array[tuple(slice(0, 1) if stride == 0 else slice(None) for stride in array.strides)]


def _converted(array, what):
    """A real ndarray of another dtype than float64 as float64, converted at
    the size of its values and broadcast again."""
    base = _broadcast_base(array)
    if base.dtype.kind in "iu" or (base.dtype.kind == "f" and base.dtype.itemsize <= 8):
        converted = base.astype(np.float64)
    else:
        converted = _as_float64(base, what)
    return converted if base is array else np.broadcast_to(converted, array.shape)


def _real_array(values, what):
    """values as float64, or TypeError naming the Python type that is not a
    real number (bool included: True is no temperature).  Masked arrays are
    refused: the library would compute the masked values."""
    if type(values) is not np.ndarray:
        if isinstance(values, np.ma.MaskedArray):
            raise TypeError(f"{what} must not be a masked array: pass its filled values "
                            "(numpy.ma.filled) and mask the result")
        if not isinstance(values, np.ndarray):
            if type(values) in (list, tuple) and all(type(v) in (float, int) for v in values):
                return _as_float64(values, what)
            # Look at the Python objects themselves: NumPy would turn a bool
            # among floats into 0.0 or 1.0.
            for value in np.asarray(values, dtype=object).reshape(-1):
                if not _is_real(value):
                    raise TypeError(f"{what} must be real numbers, not {type(value).__name__}")
            return _as_float64(values, what)
        # np.matrix and other subclasses: their values, as a plain array.
        values = np.asarray(values)
    dtype = values.dtype
    if dtype is _FLOAT64 or dtype == _FLOAT64:
        return values
    if dtype.kind in "iuf":
        return _converted(values, what)
    name = _KIND_NAMES.get(dtype.kind, "object")
    if dtype.kind == "O":
        for value in _broadcast_base(values).flat:
            if not _is_real(value):
                name = type(value).__name__
                break
        else:
            return _converted(values, what)
    raise TypeError(f"{what} must be real numbers, not {name}")


def _fractions(x):
    fractions = _real_array(x, "mole fractions")
    if fractions.ndim == 0 or fractions.shape[-1] != _NSPEC:
        raise ValueError(
            f"mole fractions need a last axis of length {_NSPEC}, got shape {fractions.shape}"
        )
    return fractions


def _broadcast_shape(first, second):
    """The shape two shapes broadcast to by NumPy's rules, or None."""
    if first == second or not second:
        return first
    if not first:
        return second
    if len(first) < len(second):
        first, second = second, first
    second = (1,) * (len(first) - len(second)) + second
    shape = []
    for m, n in zip(first, second):
        if m == n or n == 1:
            shape.append(m)
        elif m == 1:
            shape.append(n)
        else:
            return None
    return tuple(shape)


def _strides_in(shape, array_shape, array_strides):
    """The strides that read an array of array_shape broadcast to shape:
    zero along every axis it is broadcast along."""
    if array_shape == shape:
        return array_strides
    if not array_shape:
        return (0,) * len(shape)
    pad = len(shape) - len(array_shape)
    return (0,) * pad + tuple(0 if n == 1 else s for n, s in zip(array_shape, array_strides))


def _address(array):
    """The address of an array's first element: through its buffer where
    NumPy lends it (writable and contiguous, as most arrays are), in a third
    of the time the array interface takes."""
    try:
        return ctypes.addressof(ctypes.c_char.from_buffer(array))
    except (TypeError, ValueError, BufferError):
        return array.__array_interface__["data"][0]


def _output(out, shape):
    """out, checked as NumPy's ufuncs check it, before any call, as a plain
    ndarray of its memory: a subclass's shape, strides, dtype, flags or
    array interface are Python properties that may say anything, and the
    loop writes where the geometry says."""
    kind = type(out)
    if not issubclass(kind, np.ndarray) or issubclass(kind, np.ma.MaskedArray):
        raise TypeError(f"out must be a numpy.ndarray of float64, not {kind.__name__}")
    if kind is not np.ndarray:
        # The base class's own view, not a method the subclass may replace.
        out = np.ndarray.view(out, np.ndarray)
    if out.dtype != _FLOAT64:
        raise TypeError(f"out must be an array of float64, not {out.dtype}")
    if out.shape != shape:
        raise ValueError(f"out has shape {out.shape}, the result shape {shape}")
    if not out.flags.writeable:
        raise ValueError("out is read-only")
    return out


def _overlaps_itself(array):
    """Whether two elements of array may share memory (a zero stride, rows
    that overlap): false only where each axis, by growing stride, steps
    past all the axes below it."""
    span = array.itemsize
    for stride, extent in sorted((abs(s), n) for n, s in zip(array.shape, array.strides)
                                 if n > 1):
        if stride < span:
            return True
        span = stride * (extent - 1) + span
    return False


def _apart_from(out, array, strides):
    """array, or a copy of it where it shares memory with out in another
    layout, whose results would overwrite values not yet read (an array
    that is out itself is read element by element before each is written,
    unless out's elements overlap one another)."""
    if not np.may_share_memory(out, array):
        return array
    if (strides == out.strides and _address(array) == _address(out)
            and not _overlaps_itself(out)):
        return array
    return array.copy()


def _threads(workers):
    """The thread count workers asks for, as SciPy's functions read it."""
    if isinstance(workers, (bool, np.bool_)) or not isinstance(workers, numbers.Integral):
        raise TypeError(f"workers must be an integer, not {type(workers).__name__}")
    workers = int(workers)
    if workers == -1:
        return _cores()
    if workers < 1:
        raise ValueError(f"workers must be -1 (every core) or at least 1, not {workers}")
    return workers


def _cores():
    """The cores this process may run on."""
    if hasattr(os, "sched_getaffinity"):
        return len(os.sched_getaffinity(0))
    return os.cpu_count() or 1


# The layout the loop reads (array_loop.h): NDIM, FIRST, END, the species
# stride, the three operands' addresses, then the extents and the strides of
# each operand.
_MOST_AXES = 64
_LAYOUT_HEAD = 7


def _layout_of(ndim):
    return struct.Struct(f"={_LAYOUT_HEAD + 4 * ndim}q")


_LAYOUTS = [_layout_of(ndim) for ndim in range(_MOST_AXES + 1)]

# Mole fractions given as one pair, read through zero strides.
_PAIR = ctypes.c_double * _NSPEC
_DOUBLE_BYTES = ctypes.sizeof(ctypes.c_double)

# The pair of the latest small-array call, (first, second, its _PAIR), for
# the next call with the very same two float objects, as a host's constant
# AIR gives: holding the objects keeps their identity from being reused, so
# `is` on both means the same bits.  The loop only reads the pair, so any
# number of calls may share it; a thread that replaces it leaves any call
# holding the old one as it was.
_last_pair = (None, None, None)

# What the small-array path calls, found once.
_addressof = ctypes.addressof
_char_from_buffer = ctypes.c_char.from_buffer
_ZEROS = [(0,) * ndim for ndim in range(_MOST_AXES + 1)]

# workers' default, compared by identity on the scalar path.
_ONE = 1

# The fewest elements worth a thread of their own: waking a pool thread
# takes some microseconds, and 2^16 values take at least a hundred.  A call
# split over threads is cut into chunks of at most this many, which the
# threads take one at a time, so that a call that stops (interrupted, or a
# thread failed) ends within a chunk's time.
_SMALLEST_CHUNK = 1 << 16


def _checked(status):
    if status != 0:
        raise ValueError(f"the arrays have more axes than the array loop takes ({_MOST_AXES})")


def _run(loop, routine, species_stride, arrays, addresses, shape, strides, threads):
    """The loop over every element of shape, on the calling thread or in
    chunks over at most `threads` threads, the calling one included; arrays
    are the objects whose memory the addresses point into."""
    ndim = len(shape)
    layout = _LAYOUTS[ndim] if ndim <= _MOST_AXES else _layout_of(ndim)
    size = math.prod(shape)
    threads = min(threads, size // _SMALLEST_CHUNK)
    if threads <= 1:
        # The whole array in one call: what a small array costs is mostly
        # this line and the conversions before it.
        _checked(loop(routine, layout.pack(ndim, 0, size, species_stride, *addresses, *shape,
                                           *strides)))
        return
    count = -(-size // _SMALLEST_CHUNK)
    layouts = [layout.pack(ndim, size * k // count, size * (k + 1) // count, species_stride,
                           *addresses, *shape, *strides) for k in range(count)]
    def work(chunk):
        _checked(loop(routine, layouts[chunk]))

    # The pool's threads and the calling one take the chunks in turn; the
    # call returns or raises once none touches the arrays any more.
    _pool.run(work, count, threads, arrays)


# The parts of the functions' docstrings, each written once.
_TEMPERATURES = """
    temperature_k: temperatures in K, a real number or anything array-like
        of real numbers."""
_FRACTIONS = """
    x: mole fractions (species 1 carries nitrogen's constants, species 2
        oxygen's), a pair or an array whose last axis has length 2."""
_BROADCAST = """
        temperature_k broadcasts against the leading shape of x by NumPy's
        rules."""
_OPTIONS = """
    out: a writable float64 ndarray of exactly the result's shape, with any
        strides, as NumPy's ufuncs take it: the results are written into it
        and it is returned.  An out that shares memory with an input gets
        what the same call on copies gives.
    workers: the threads an array is split over, as SciPy's functions take
        it: 1 (the default), -1 for every core the process may run on, or
        any count from 1.  The values have the same bits whatever the count;
        an array of fewer than 2^17 values stays on the calling thread.  The
        call returns or raises only once none of its threads runs: an
        exception in any of them is raised by the call, and a
        KeyboardInterrupt stops each at the end of its chunk of at most 2^16
        values."""
_OUTSIDE = """
    Values outside the physical range are computed, not refused: T = -300 K
    gives a viscosity of 6.7e-06 Pa*s, T = 0 gives inf (NaN where a fraction
    is zero), and fractions such as [1, 1] or [-0.5, 1.5] give numbers."""
_RAISES = (
    "Raises, before any call: ValueError when the last axis of x is not 2, {shapes}out has "
    "another shape or is read-only, or workers is 0 or below -1; TypeError, naming the Python "
    "type, when a value is not a real number (a bool is not one; every numbers.Real is), for a "
    "masked array, an out that is not a float64 ndarray, or a workers that is not an integer; "
    "OverflowError, naming the argument, for a number beyond the range of a double (a huge "
    "integer, a long double).")


def _paragraph(text):
    return textwrap.fill(text, 76, initial_indent="    ", subsequent_indent="    ")


def _document(summary, temperatures=True):
    """The docstring of a function of the mole fractions, and of the
    temperatures where it takes them."""
    if temperatures:
        arguments = _TEMPERATURES + _FRACTIONS + _BROADCAST
        returns = ("a float for a scalar temperature and one pair, else an ndarray of the "
                   "broadcast shape")
        shapes = "the shapes do not broadcast, "
    else:
        arguments = _FRACTIONS
        returns = "a float for one pair, else an ndarray of the leading shape of x"
        shapes = ""
    return "\n\n".join([
        f"{summary}\n\n    Every value has the bits of one call of the library (see\n"
        f"    Library.vectorised).\n{arguments}{_OPTIONS}",
        _paragraph(f"Returns {returns}; out itself when it is given."),
        _OUTSIDE.strip("\n"),
        _paragraph(_RAISES.format(shapes=shapes))])


class Library(_routines.Methods):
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
        self._loop, self._mean_loop, self._one, self._mean_one = _array_loop.load()[:4]
        # The loop calls the routines through the addresses resolved here.
        address = {name: ctypes.cast(routine, ctypes.c_void_p).value
                   for name, routine in routines.items()}
        self._take(routines, address)
        # For the package's own library, the loops are the vector loop,
        # which takes each routine by its number.
        vector, path, built_with = _array_loop.vector()
        self._vectorised = _loading.image_digest(self._library) == built_with
        if self._vectorised:
            # Each routine's number and its address as the vector loop takes
            # it (_array_loop.load: a call without argtypes).
            numbers = {address[name]: (number, ctypes.c_void_p(address[name]))
                       for name, number in _array_loop.VECTOR_PROPERTIES.items()}

            # A routine the vector loop has no evaluation of (one added to
            # the routine table since) is called once per value.
            def vector_loop_or(per_value_loop):
                def vector_loop(routine, layout):
                    known = numbers.get(routine)
                    if known is None:
                        return per_value_loop(routine, layout)
                    return vector(path, known[0], layout, known[1])
                return vector_loop

            self._loop = vector_loop_or(self._loop)
            self._mean_loop = vector_loop_or(self._mean_loop)

    @property
    def vectorised(self) -> bool:
        """Whether array calls take the package's vector loop (read-only).

        True when the file loaded is the very library the package was built
        with: its image digest, the SHA-256 of what the system loader maps
        from it (which stripping leaves alone, a rebuild or a patch does
        not), equals the one the build recorded in the array loop.  The
        vector loop then evaluates that library's own algorithm on several
        values at once, with the bits one call gives for each.  False for
        any other file, which the package cannot know the algorithm of:
        every value of an array is then one call of that file's routine.
        Scalar calls are one call of the routine either way.
        """
        return self._vectorised

    def __repr__(self) -> str:
        return f"kt38if.Library({self.path!r})"

    def __reduce__(self) -> Any:
        return (Library, (self.path,))

    # The code of each kind of routine; the methods, one a routine, are
    # _routines.Methods'.

    def _molecular_weights(self, routine):
        rprops = (ctypes.c_double * _NSPEC)()
        nspec = ctypes.c_int64(_NSPEC)
        ipptr = ctypes.c_int64(1)
        routine(None, None, rprops, ctypes.byref(nspec), None, ctypes.byref(ipptr), None)
        return np.array(rprops[:], dtype=np.float64)

    def _mean_molecular_weight(self, routine, x, out, workers):
        threads = 1 if type(workers) is int and workers == 1 else _threads(workers)
        if out is None:
            pair = _pair(x)
            if pair is not None:
                return self._mean_one(routine, pair[0], pair[1])
        fractions = _fractions(x)
        shape = fractions.shape[:-1]
        ndim = len(shape)
        if out is None:
            result = np.empty(shape)
        else:
            result = _output(out, shape)
            fractions = _apart_from(result, fractions, None)
        if result.size:
            x_strides = fractions.strides
            _run(self._mean_loop, routine, x_strides[-1], (fractions, result),
                 (0, _address(fractions), _address(result)), shape,
                 (0,) * ndim + x_strides[:-1] + result.strides, threads)
        if out is not None:
            return out
        return result if shape else float(result)

    def _small_array(self, routine, temperature_k, first, second):
        """A float64 ndarray of temperatures with one pair of floats, every
        step inline: on 10 values _address's two calls alone took a tenth of
        the call."""
        global _last_pair
        shape = temperature_k.shape
        result = np.empty(shape)
        last = _last_pair
        if last[0] is first and last[1] is second:
            pair = last[2]
        else:
            pair = _PAIR(first, second)
            _last_pair = (first, second, pair)
        try:
            t_address = _addressof(_char_from_buffer(temperature_k))
        except (TypeError, ValueError, BufferError):
            # Read-only or empty: ctypes takes no buffer of either, and an
            # empty array needs no call.
            if not result.size:
                return result
            t_address = temperature_k.__array_interface__["data"][0]
        ndim = len(shape)
        if ndim == 1:
            count = shape[0]
            layout = _LAYOUTS[1].pack(1, 0, count, _DOUBLE_BYTES, t_address, _addressof(pair),
                                      _addressof(_char_from_buffer(result)), count,
                                      temperature_k.strides[0], 0, _DOUBLE_BYTES)
        else:
            layout = _LAYOUTS[ndim].pack(
                ndim, 0, result.size, _DOUBLE_BYTES, t_address, _addressof(pair),
                _addressof(_char_from_buffer(result)), *shape, *temperature_k.strides,
                *_ZEROS[ndim], *result.strides)
        _checked(self._loop(routine, layout))
        return result

    def _mixture(self, routine, temperature_k, x, out, workers):
        # The commonest scalar call, a float T and a list or tuple of two
        # floats, first and with nothing called on the way.  `workers is
        # _ONE` is the default's own object: any int 1 is it (CPython keeps
        # one object for each small int), True and 1.0 are not.
        if out is None and workers is _ONE and type(temperature_k) is float:
            kind = type(x)
            if (kind is list or kind is tuple) and len(x) == _NSPEC:
                first, second = x
                if type(first) is float and type(second) is float:
                    return self._one(routine, temperature_k, first, second)
        # The commonest array call, an ndarray of float64 temperatures with
        # one pair of floats: its layout made at once, without the general
        # path's conversions and broadcasting, which cost more than the loop
        # on a small array.
        if out is None and workers is _ONE and type(temperature_k) is np.ndarray:
            kind = type(x)
            if ((kind is list or kind is tuple) and temperature_k.dtype is _FLOAT64
                    and temperature_k.ndim and len(x) == _NSPEC):
                first, second = x
                if type(first) is float and type(second) is float:
                    return self._small_array(routine, temperature_k, first, second)
        # The checks a scalar call needs, inline: their calls would cost more.
        threads = 1 if type(workers) is int and workers == 1 else _threads(workers)
        if type(temperature_k) is float:
            temperature = temperature_k
        else:
            temperature = _scalar(temperature_k, "temperatures")
        pair = _pair(x)
        if temperature is not None and pair is not None and out is None:
            return self._one(routine, temperature, pair[0], pair[1])
        if temperature is not None:
            temperatures = np.array(temperature)
        else:
            temperatures = _real_array(temperature_k, "temperatures")
        if pair is not None:
            fractions = _PAIR(*pair)
            x_shape = ()
        else:
            fractions = _fractions(x)
            x_shape = fractions.shape[:-1]
        t_shape = temperatures.shape
        shape = _broadcast_shape(t_shape, x_shape)
        if shape is None:
            raise ValueError(f"temperatures of shape {t_shape} do not broadcast against "
                             f"mole fractions of shape {x_shape + (_NSPEC,)}")
        if out is None:
            result = np.empty(shape)
        else:
            result = _output(out, shape)
            temperatures = _apart_from(result, temperatures,
                                       _strides_in(shape, t_shape, temperatures.strides))
            if pair is None:
                fractions = _apart_from(result, fractions, None)
        if result.size:
            # The strides of the arrays the loop reads, copies included.
            if pair is not None:
                x_address, x_strides = ctypes.addressof(fractions), (0,) * len(shape)
                species_stride = ctypes.sizeof(ctypes.c_double)
            else:
                x_address = _address(fractions)
                x_strides = _strides_in(shape, x_shape, fractions.strides[:-1])
                species_stride = fractions.strides[-1]
            _run(self._loop, routine, species_stride, (temperatures, fractions, result),
                 (_address(temperatures), x_address, _address(result)), shape,
                 _strides_in(shape, t_shape, temperatures.strides) + x_strides + result.strides,
                 threads)
        if out is not None:
            return out
        return result if shape else float(result)


_shared = None
# Reentrant: a signal handler that calls the package while the first load
# runs on its thread loads a Library of its own inside, where a plain lock
# would wait for itself.
_shared_lock = threading.RLock()


def _library() -> Library:
    global _shared
    shared = _shared
    if shared is None:
        with _shared_lock:
            if _shared is None:
                _shared = Library()
            shared = _shared
    return shared


def _unlock_in_child():
    """In a child made by fork: a lock the parent's other threads held (a
    first load under way) would never be released there, and what it
    guards is published whole or not at all."""
    global _shared_lock
    _shared_lock = threading.RLock()


if hasattr(os, "register_at_fork"):
    os.register_at_fork(after_in_child=_unlock_in_child)


_routines.shared = _library


def _kind_document(kind, summary):
    """The docstring of a routine's method, from its kind and the first line
    the routine table gives it."""
    if kind == "molecular_weights":
        return (f"{summary[:-1]}: array([28., 32.]), from one call.\n\n"
                "    Raises nothing.")
    return _document(summary, temperatures=kind == "mixture")


# Each method's docstring, and the module's functions, which are the shared
# Library's methods, with the same.
for _name, _kind, _method in _routines.ROUTINES:
    getattr(Library, _method).__doc__ = _kind_document(_kind, _routines.SUMMARIES[_method])
    getattr(_routines, _method).__doc__ = (getattr(Library, _method).__doc__
                                           + "\n\n    Calls the shared Library, loaded on first use.")
del _name, _kind, _method
