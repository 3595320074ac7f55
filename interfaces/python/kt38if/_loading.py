"""Finds and loads the kt38if shared library, and resolves its routines.

The order: the file named by KT38IF_LIBRARY (and nothing else if it is set
and not empty; an empty one counts as unset); the library inside the package
folder (a wheel carries it there); the library of the install tree the
package was installed into; on Windows, kt38if.dll in an absolute folder of
PATH; the system loader by name.  A path a user names, in KT38IF_LIBRARY or
Library(path), is a file: made absolute against the current folder, a bare
name included, and loaded as exactly that file.  Before loading, a file that
is not a regular file, or an ELF file whose headers or loadable segments
reach past its end, is refused with OSError: the loader would hang on a FIFO
or crash on a truncated copy.
"""

import ctypes
import os
import stat
import struct
import sys
from pathlib import Path

# Windows: the named file, and what it would import from its own folder or
# System32 only; never the current folder or PATH, and the process's DLL
# search path stays as it is.
_LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR = 0x100
_LOAD_LIBRARY_SEARCH_SYSTEM32 = 0x800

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


def _check_elf(path, file, size):
    """Refuses a 64-bit little-endian ELF file whose program headers, or a
    loadable or note segment, reach past the end of the file."""
    header = file.read(64)
    if len(header) < 64 or header[:4] != b"\x7fELF" or header[4] != 2 or header[5] != 1:
        return
    phoff, = struct.unpack_from("<Q", header, 32)
    phentsize, phnum = struct.unpack_from("<HH", header, 54)
    damaged = phentsize != 56 or phoff + phnum * 56 > size
    if not damaged:
        file.seek(phoff)
        table = file.read(phnum * 56)
        for i in range(phnum):
            kind, _flags, offset, _vaddr, _paddr, file_size = struct.unpack_from(
                "<IIQQQQ", table, i * 56)
            damaged = damaged or (kind in (1, 4) and offset + file_size > size)
    if damaged:
        raise OSError(f"cannot load the kt38if library {path}: truncated or damaged "
                      "(its headers reach past the end of the file)")


def _check_file(path):
    """OSError unless path is a regular file that the loader can take."""
    try:
        status = os.stat(path)
    except OSError as error:
        raise OSError(f"cannot load the kt38if library {path}: {error.strerror}") from None
    if not stat.S_ISREG(status.st_mode):
        raise OSError(f"cannot load the kt38if library {path}: not a regular file")
    # Not blocking: a FIFO put in the file's place since the stat cannot hang.
    flags = os.O_RDONLY | getattr(os, "O_NONBLOCK", 0) | getattr(os, "O_BINARY", 0)
    with os.fdopen(os.open(path, flags), "rb") as file:
        _check_elf(path, file, status.st_size)


def _open(path):
    """Loads exactly the file at the absolute path."""
    _check_file(path)
    if sys.platform == "win32":
        return ctypes.CDLL(path, winmode=_LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR |
                           _LOAD_LIBRARY_SEARCH_SYSTEM32)
    return ctypes.CDLL(path)


def _open_by_name(name):
    """The system loader's own search, by name: the last default place."""
    return ctypes.CDLL(name)


def _windows_path_candidates():
    """kt38if.dll in the absolute folders of PATH: since Python 3.8 ctypes no
    longer searches PATH for a bare name, and a relative folder (".") would
    make the current folder a search place."""
    candidates = []
    for folder in os.environ.get("PATH", "").split(os.pathsep):
        if folder and os.path.isabs(folder):
            candidate = os.path.join(folder, LIBRARY_NAMES[0])
            if os.path.isfile(candidate):
                candidates.append(candidate)
    return candidates


def load(path=None):
    """Returns (path, ctypes library) or raises OSError naming every path
    tried; ValueError for an empty path."""
    from_environment = path is None and bool(os.environ.get("KT38IF_LIBRARY"))
    if from_environment:
        path = os.environ["KT38IF_LIBRARY"]
    if path is not None:
        path = os.fspath(path)
        if not isinstance(path, str) or path == "":
            raise ValueError("the library path is empty" if path == "" else
                             "the library path must be text")
        path = os.path.abspath(path)
        try:
            return path, _open(path)
        except OSError as error:
            origin = " (from KT38IF_LIBRARY)" if from_environment else ""
            message = str(error)
            if not message.startswith("cannot load the kt38if library"):
                message = f"cannot load the kt38if library {path}: {message}"
            raise OSError(message + origin) from None

    tried = []
    candidates = _installed_candidates()
    if sys.platform == "win32":
        candidates += _windows_path_candidates()
    for candidate in candidates:
        if os.path.isfile(candidate):
            try:
                return candidate, _open(candidate)
            except OSError as error:
                tried.append(f"{candidate} ({error})")
        else:
            tried.append(f"{candidate} (no such file)")
    for name in LIBRARY_NAMES:
        try:
            return name, _open_by_name(name)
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
