"""The package's compiled loop over arrays (array_loop/array_loop.h in the
source tree): a small shared library in the package folder, without the
Python C API, that calls the routines the package resolved once per element.
It is opened, checked and loaded as the library is (_loading.load_file).
"""

import ctypes
import os
import sys

from . import _loading
from ._routines import VECTOR_NUMBERS

if sys.platform == "win32":
    LOOP_NAME = "kt38if_array.dll"
elif sys.platform == "darwin":
    LOOP_NAME = "libkt38if_array.dylib"
else:
    LOOP_NAME = "libkt38if_array.so"

# The loop's functions, which its file must export before it is loaded.
FUNCTIONS = ("kt38if_array_mixture", "kt38if_array_mean_molecular_weight",
             "kt38if_array_mixture_one", "kt38if_array_mean_molecular_weight_one")

_loop = None
_vector = None


def path():
    """Where the loop must be: beside this file."""
    return os.path.join(os.path.dirname(os.path.realpath(__file__)), LOOP_NAME)


def load():
    """The loop's functions with their argument types, loaded once: the two
    loops, the two single values, and the marks and the wait of a call's
    threads.  An OSError names the file when it cannot be loaded (nothing
    falls back to a loop in Python)."""
    global _loop
    if _loop is None:
        loop_path = path()
        library = _loading.load_file(loop_path, "array loop", FUNCTIONS)
        if library is None:
            raise OSError(f"cannot load the kt38if array loop {_loading.shown(loop_path)}: "
                          "no such file")
        try:
            functions = (library.kt38if_array_mixture, library.kt38if_array_mean_molecular_weight,
                         library.kt38if_array_mixture_one,
                         library.kt38if_array_mean_molecular_weight_one,
                         library.kt38if_array_mark, library.kt38if_array_wait)
        except AttributeError as error:
            raise OSError(f"cannot load the kt38if array loop {_loading.shown(loop_path)}: "
                          f"{_loading.shown(str(error))}") from None
        address, double = ctypes.c_void_p, ctypes.c_double
        mixture, mean, mixture_one, mean_one, mark, wait = functions
        mixture.argtypes = mean.argtypes = [address, address]
        mixture.restype = mean.restype = ctypes.c_int
        mixture_one.argtypes = [address, double, double, double]
        mean_one.argtypes = [address, double, double]
        mixture_one.restype = mean_one.restype = double
        mark.argtypes = wait.argtypes = [address, ctypes.c_int64]
        mark.restype = wait.restype = None
        _loop = functions
        global _vector
        try:
            vector, best_path, library_image = (library.kt38if_array_vector,
                                                library.kt38if_array_vector_best_path,
                                                library.kt38if_array_library_image)
        except AttributeError as error:
            raise OSError(f"cannot load the kt38if array loop {_loading.shown(loop_path)}: "
                          f"{_loading.shown(str(error))}") from None
        vector.argtypes = [ctypes.c_int, ctypes.c_int, address]
        vector.restype = ctypes.c_int
        best_path.argtypes = []
        best_path.restype = ctypes.c_int
        library_image.argtypes = []
        library_image.restype = ctypes.c_char_p
        _vector = (vector, best_path(), library_image().decode("ascii"))
    return _loop


# The vector loop's numbers of the routines it evaluates (array_loop.h),
# the routine table's.
VECTOR_PROPERTIES = VECTOR_NUMBERS


def vector():
    """(the vector loop, the path this processor takes, the image digest of
    the library the loop was built with), after load()."""
    return _vector
