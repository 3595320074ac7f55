"""Finds and loads the kt38if shared library, and resolves its routines.

The order: the file named by KT38IF_LIBRARY (and nothing else if it is set);
the library inside the package folder (a wheel carries it there); the library
of the install tree the package was installed into; on Windows, kt38if.dll in
a folder of PATH, by absolute path; the system loader by name.
"""

import ctypes
import os
import sys
from pathlib import Path

ROUTINE_NAMES = (
    "KT38IF_PUMOLWTS",
    "KT38IF_PUAVMOLW",
    "KT38IF_PUGENTHM",
    "KT38IF_PUGHCAPMCV",
    "KT38IF_PUGVISC",
)

if sys.platform == "win32":
    LIBRARY_NAMES = ("kt38if.dll",)
else:
    LIBRARY_NAMES = ("libkt38if.so.1", "libkt38if.so")


def _installed_candidates():
    """The library inside the package folder, where a wheel puts it, then the
    library files of the install tree around this package, if the build
    installed it there (it writes _installed.py beside this file)."""
    package_dir = Path(__file__).resolve().parent
    bundled = package_dir / LIBRARY_NAMES[0]
    if bundled.is_file():
        return [str(bundled)]
    try:
        from . import _installed
    except ImportError:
        return []
    candidates = []
    for relative_dir in _installed.LIBRARY_DIRS:
        for name in LIBRARY_NAMES:
            candidates.append(str((package_dir / relative_dir / name).resolve()))
    return candidates


def _open(path):
    return ctypes.CDLL(path)


def _windows_path_candidates():
    """kt38if.dll in the folders of PATH, as absolute paths: since Python 3.8
    ctypes no longer searches PATH for a bare name."""
    candidates = []
    for folder in os.environ.get("PATH", "").split(os.pathsep):
        if folder:
            candidate = os.path.join(folder, LIBRARY_NAMES[0])
            if os.path.isfile(candidate):
                candidates.append(os.path.abspath(candidate))
    return candidates


def _open_absolute(path):
    """Loads a library by absolute path; on Windows its folder is added to
    the DLL search path first, for anything it might load beside it."""
    if sys.platform == "win32" and hasattr(os, "add_dll_directory"):
        os.add_dll_directory(os.path.dirname(path))
    return _open(path)


def load(path=None):
    """Returns (path, ctypes library) or raises OSError naming every path tried."""
    from_environment = path is None and bool(os.environ.get("KT38IF_LIBRARY"))
    if from_environment:
        path = os.environ["KT38IF_LIBRARY"]
    if path is not None:
        path = os.fspath(path)
        # A name with a folder in it is a file: absolute, it stays the same
        # file in another process or another working folder.
        if os.sep in path or (os.altsep and os.altsep in path):
            path = os.path.abspath(path)
        try:
            return path, _open(path)
        except OSError as error:
            origin = " (from KT38IF_LIBRARY)" if from_environment else ""
            raise OSError(f"cannot load the kt38if library {path}{origin}: {error}") from None

    tried = []
    candidates = _installed_candidates()
    if sys.platform == "win32":
        candidates += _windows_path_candidates()
    for candidate in candidates:
        if os.path.exists(candidate):
            try:
                return candidate, _open_absolute(candidate)
            except OSError as error:
                tried.append(f"{candidate} ({error})")
        else:
            tried.append(f"{candidate} (no such file)")
    for name in LIBRARY_NAMES:
        try:
            return name, _open(name)
        except OSError as error:
            tried.append(f"{name} ({error})")
    raise OSError("cannot find the kt38if library; tried: " + "; ".join(tried))


def resolve(library, path):
    """The five routines, each with its argument types; OSError names a
    missing one."""
    double_p = ctypes.POINTER(ctypes.c_double)
    int64_p = ctypes.POINTER(ctypes.c_int64)
    unused = ctypes.c_void_p
    mixture = [double_p, int64_p, double_p, unused, int64_p, int64_p, unused]
    argtypes = {
        "KT38IF_PUMOLWTS": [unused, unused, double_p, int64_p, unused, int64_p, unused],
        "KT38IF_PUAVMOLW": [double_p, int64_p, double_p, unused, int64_p, int64_p, int64_p],
        "KT38IF_PUGENTHM": mixture,
        "KT38IF_PUGHCAPMCV": mixture,
        "KT38IF_PUGVISC": mixture,
    }
    routines = {}
    for name in ROUTINE_NAMES:
        try:
            routine = getattr(library, name)
        except AttributeError:
            raise OSError(f"the library {path} lacks the routine {name}") from None
        routine.argtypes = argtypes[name]
        routine.restype = None
        routines[name] = routine
    return routines
