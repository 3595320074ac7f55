"""The package's compiled loop over arrays (array_loop/array_loop.h in the
source tree): a small shared library in the package folder, without the
Python C API, that calls the routines the package resolved once per element.
"""

import ctypes
import sys
from pathlib import Path

if sys.platform == "win32":
    LOOP_NAME = "kt38if_array.dll"
else:
    LOOP_NAME = "libkt38if_array.so"

_loop = None


def path():
    """Where the loop must be: beside this file."""
    return Path(__file__).resolve().parent / LOOP_NAME


def load():
    """The loop's four functions with their argument types, loaded once; an
    OSError names the file when it cannot be loaded (nothing falls back to a
    loop in Python)."""
    global _loop
    if _loop is None:
        loop_path = path()
        try:
            library = ctypes.CDLL(str(loop_path))
            functions = (library.kt38if_array_mixture, library.kt38if_array_mean_molecular_weight,
                         library.kt38if_array_mixture_one,
                         library.kt38if_array_mean_molecular_weight_one)
        except (OSError, AttributeError) as error:
            raise OSError(f"cannot load the kt38if array loop {loop_path}: {error}") from None
        address, double = ctypes.c_void_p, ctypes.c_double
        mixture, mean, mixture_one, mean_one = functions
        mixture.argtypes = mean.argtypes = [address, address]
        mixture.restype = mean.restype = ctypes.c_int
        mixture_one.argtypes = [address, double, double, double]
        mean_one.argtypes = [address, double, double]
        mixture_one.restype = mean_one.restype = double
        _loop = functions
    return _loop
