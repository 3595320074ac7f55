"""Finds, checks and loads the kt38if shared library, and resolves its routines.

Which file is loaded follows the one search order stated in the table
program's manual page (man kt38if-table, section LIBRARY SEARCH); Library()
in __init__.py says how the package names it.  Every file, the library or
the array loop, is opened once, checked through that open file, and then
that same open file is loaded, so that a file swapped in after the check is
never the one loaded.  The checks prove what they read: a regular file of at
most LARGEST_FILE bytes, of this Python's kind (a 64-bit ELF file of its byte
order and machine, a 64-bit PE file of its machine, a 64-bit Mach-O dylib of
its CPU type or a universal file with one), whose headers and the segments
or sections they point at lie inside the file.  A complete file
with a corrupt relocation is the system loader's to judge.
"""

import ctypes
import os
import stat
import struct
import sys
import threading

# The routines the library exports (name, kind of arguments, Library
# method), written by the build from the routine table.
from ._routines import ROUTINES

if sys.platform == "win32":
    LIBRARY_NAME = "kt38if.dll"
elif sys.platform == "darwin":
    LIBRARY_NAME = "libkt38if.1.dylib"
else:
    LIBRARY_NAME = "libkt38if.so.1"

# The largest file taken, the table program's limit too
# (tools/loader/file_limits.h): the library is a few hundred kilobytes.
LARGEST_FILE = 64 << 20

HOW_TO_NAME = ("name it with kt38if.Library(path) or the environment variable KT38IF_LIBRARY "
               "(the search: man kt38if-table, LIBRARY SEARCH)")

# Windows: what the file imports, only from its own folder or System32;
# never the current folder or PATH, and the process's DLL search path stays
# as it is.
_LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR = 0x100
_LOAD_LIBRARY_SEARCH_SYSTEM32 = 0x800

_PT_LOAD = 1
_PT_NOTE = 4

# Mach-O: the CPU types of the two Macs, by the name the kernel gives the
# process's processor (x86_64 under Rosetta).
_MACHO_CPU_TYPES = {"arm64": 0x0100000C, "x86_64": 0x01000007}
_MH_DYLIB = 6
_LC_SEGMENT_64 = 0x19


def shown(text):
    """text as a message shows it: whatever is not printable (a newline, a
    terminal escape, a byte the file system name could not decode) written
    as an escape, so that the message stays one harmless line."""
    out = []
    for character in text:
        code = ord(character)
        if character.isprintable():
            out.append(character)
        elif 0xDC80 <= code <= 0xDCFF:
            out.append(f"\\x{code - 0xDC00:02x}")  # an undecodable byte, as os.fsdecode kept it
        elif code < 0x100:
            out.append(f"\\x{code:02x}")
        elif code < 0x10000:
            out.append(f"\\u{code:04x}")
        else:
            out.append(f"\\U{code:08x}")
    return "".join(out)


class _Refused(Exception):
    """Why a file is refused; the caller names the file."""


def _within(size, offset, length):
    """Whether [offset, offset + length) lies inside size bytes."""
    return 0 <= offset <= size and 0 <= length <= size - offset


class _Reader:
    """Bounded reads of one open file of a known size."""

    def __init__(self, descriptor, size):
        self.descriptor = descriptor
        self.size = size

    def read(self, offset, length, what):
        """Exactly length bytes at offset, or _Refused naming what reaches
        past the end of the file."""
        if not _within(self.size, offset, length):
            raise _Refused(f"truncated or damaged ({what} reaches past the end of the file)")
        data = b""
        while len(data) < length:
            if hasattr(os, "pread"):
                chunk = os.pread(self.descriptor, length - len(data), offset + len(data))
            else:
                os.lseek(self.descriptor, offset + len(data), os.SEEK_SET)
                chunk = os.read(self.descriptor, length - len(data))
            if not chunk:
                raise _Refused("truncated or damaged (shorter than its size: cut while read)")
            data += chunk
        return data


_own_kind = None


def _own_elf_kind():
    """(class, byte order, machine) from this process's own ELF header."""
    global _own_kind
    if _own_kind is None:
        try:
            descriptor = os.open("/proc/self/exe", os.O_RDONLY | os.O_CLOEXEC)
            try:
                header = os.pread(descriptor, 20, 0)
            finally:
                os.close(descriptor)
        except OSError as error:
            raise _Refused("cannot read this Python's own executable, /proc/self/exe, to learn "
                           f"its processor: {error.strerror}") from None
        if len(header) < 20:
            raise _Refused("cannot read this Python's own executable, /proc/self/exe")
        order = "<" if header[5] == 1 else ">"
        _own_kind = (header[4], header[5], struct.unpack_from(order + "H", header, 18)[0])
    return _own_kind


def _check_elf(reader):
    """_Refused unless a 64-bit ELF file of this process's byte order and
    machine whose program headers, loadable and note segments lie inside
    it."""
    magic = reader.read(0, 4, "its header") if reader.size >= 4 else b""
    if magic != b"\x7fELF":
        raise _Refused("not an ELF file")
    header = reader.read(0, 64, "its ELF header")
    own_class, own_order, own_machine = _own_elf_kind()
    order = "<" if header[5] == 1 else ">"
    machine, = struct.unpack_from(order + "H", header, 18)
    if header[4] != 2 or (header[4], header[5], machine) != (own_class, own_order, own_machine):
        raise _Refused("an ELF file for another kind of processor (class, byte order or machine)")
    phoff, = struct.unpack_from(order + "Q", header, 32)
    phentsize, phnum = struct.unpack_from(order + "HH", header, 54)
    if phentsize != 56:
        raise _Refused("truncated or damaged (its program headers are not of the 64-bit size)")
    table = reader.read(phoff, phnum * 56, "its program header table")
    for i in range(phnum):
        kind, = struct.unpack_from(order + "I", table, i * 56)
        offset, = struct.unpack_from(order + "Q", table, i * 56 + 8)
        file_size, = struct.unpack_from(order + "Q", table, i * 56 + 32)
        if kind in (_PT_LOAD, _PT_NOTE) and not _within(reader.size, offset, file_size):
            raise _Refused("truncated or damaged (a segment reaches past the end of the file)")


def _own_pe_machine():
    """The machine type in this process's own image, as Windows mapped it."""
    kernel32 = _kernel32()
    base = kernel32.GetModuleHandleW(None)
    e_lfanew, = struct.unpack("<I", ctypes.string_at(base + 0x3C, 4))
    return struct.unpack("<H", ctypes.string_at(base + e_lfanew + 4, 2))[0]


def _check_pe(reader, own_machine):
    """_Refused unless a 64-bit PE file of this process's machine whose
    headers and sections lie inside it."""
    dos = reader.read(0, 64, "its DOS header") if reader.size >= 64 else b""
    if dos[:2] != b"MZ":
        raise _Refused("not a PE file")
    e_lfanew, = struct.unpack_from("<I", dos, 0x3C)
    nt = reader.read(e_lfanew, 4 + 20 + 2, "its PE header")
    if nt[:4] != b"PE\0\0":
        raise _Refused("not a PE file")
    machine, sections, _, _, _, optional_size = struct.unpack_from("<HHIIIH", nt, 4)
    magic, = struct.unpack_from("<H", nt, 24)
    if machine != own_machine or magic != 0x20B:
        raise _Refused("a PE file for another kind of processor (machine type)")
    table = reader.read(e_lfanew + 24 + optional_size, sections * 40, "its section table")
    for i in range(sections):
        raw_size, raw_offset = struct.unpack_from("<II", table, i * 40 + 16)
        if not _within(reader.size, raw_offset, raw_size):
            raise _Refused("truncated or damaged (a section reaches past the end of the file)")


def _own_macho_cpu():
    machine = os.uname().machine
    if machine not in _MACHO_CPU_TYPES:
        raise _Refused(f"no kt38if library is built for this Mac's processor, {machine}")
    return _MACHO_CPU_TYPES[machine]


def _check_macho(reader, own_cpu):
    """_Refused unless a 64-bit Mach-O dylib of the CPU type own_cpu, or a
    universal file with a slice of it, whose load commands and segments lie
    inside it (the slice)."""
    magic = reader.read(0, 4, "its header") if reader.size >= 4 else b""
    start, size = 0, reader.size
    if magic == b"\xca\xfe\xba\xbe":
        count, = struct.unpack(">I", reader.read(4, 4, "its universal header"))
        archs = reader.read(8, 20 * count, "its universal header")
        slices = [struct.unpack_from(">IIIII", archs, 20 * i) for i in range(count)]
        mine = [(offset, length) for cpu, _, offset, length, _ in slices if cpu == own_cpu]
        if not mine:
            raise _Refused("a universal file without a slice for this kind of processor")
        start, size = mine[0]
        if not _within(reader.size, start, size):
            raise _Refused("truncated or damaged (its slice reaches past the end of the file)")
        magic = reader.read(start, 4, "its slice's header") if size >= 4 else b""
    if magic != b"\xcf\xfa\xed\xfe":
        raise _Refused("not a Mach-O file")
    if size < 32:
        raise _Refused("truncated or damaged (its Mach-O header reaches past the end of the file)")
    cpu, _, filetype, ncmds, sizeofcmds = struct.unpack(
        "<IIIII", reader.read(start + 4, 20, "its Mach-O header"))
    if cpu != own_cpu:
        raise _Refused("a Mach-O file for another kind of processor (CPU type)")
    if filetype != _MH_DYLIB:
        raise _Refused("a Mach-O file that is not a dylib")
    if not _within(size, 32, sizeofcmds):
        raise _Refused("truncated or damaged (its load commands reach past the end of the file)")
    commands = reader.read(start + 32, sizeofcmds, "its load commands")
    at = 0
    for _ in range(ncmds):
        cmd, cmdsize = struct.unpack_from("<II", commands, at) if at + 8 <= sizeofcmds else (0, 0)
        if cmdsize < 8 or not _within(sizeofcmds, at, cmdsize):
            raise _Refused("truncated or damaged (a load command reaches past its table)")
        if cmd == _LC_SEGMENT_64 and cmdsize >= 72:
            offset, file_size = struct.unpack_from("<QQ", commands, at + 40)
            if not _within(size, offset, file_size):
                raise _Refused("truncated or damaged (a segment reaches past the end of the file)")
        at += cmdsize


def _check(descriptor):
    """_Refused unless the open file is one the system loader can take."""
    status = os.fstat(descriptor)
    if not stat.S_ISREG(status.st_mode):
        raise _Refused("not a regular file")
    if status.st_size > LARGEST_FILE:
        raise _Refused(f"larger than {LARGEST_FILE >> 20} MiB, too large for a kt38if library")
    reader = _Reader(descriptor, status.st_size)
    if sys.platform == "win32":
        _check_pe(reader, _own_pe_machine())
    elif sys.platform == "darwin":
        _check_macho(reader, _own_macho_cpu())
    else:
        _check_elf(reader)
    return status


_kernel32_dll = None


def _kernel32():
    global _kernel32_dll
    if _kernel32_dll is None:
        # A WinDLL of its own: the prototypes set here stay off ctypes.windll.
        # From System32 only, as every DLL the package loads by a name is.
        kernel32 = ctypes.WinDLL("kernel32", use_last_error=True,
                                 winmode=_LOAD_LIBRARY_SEARCH_SYSTEM32)
        kernel32.CreateFileW.argtypes = [ctypes.c_wchar_p, ctypes.c_uint32, ctypes.c_uint32,
                                         ctypes.c_void_p, ctypes.c_uint32, ctypes.c_uint32,
                                         ctypes.c_void_p]
        kernel32.CreateFileW.restype = ctypes.c_void_p
        kernel32.GetModuleHandleW.argtypes = [ctypes.c_wchar_p]
        kernel32.GetModuleHandleW.restype = ctypes.c_void_p
        _kernel32_dll = kernel32
    return _kernel32_dll


def _windows_path(path):
    """A long absolute path reaches the file only with the \\\\?\\ prefix."""
    if len(path) >= 260 and path[1:2] == ":":
        return "\\\\?\\" + path
    return path


def _open(path):
    """A descriptor of the file at path, or None when nothing exists there
    (no entry, or a symbolic link to none).  Not blocking: a FIFO opens at
    once and is then refused for what it is.  On Windows others may read the
    file, never write, rename or delete it, while the descriptor is open."""
    if sys.platform != "win32":
        flags = os.O_RDONLY | os.O_NONBLOCK | os.O_CLOEXEC | os.O_NOCTTY
        try:
            return os.open(path, flags)
        except (FileNotFoundError, NotADirectoryError):
            return None
    import msvcrt  # Windows only

    generic_read, file_share_read, open_existing, backup_semantics = (
        0x80000000, 0x1, 3, 0x02000000)
    # A folder opens too (backup semantics), so that it is named for what it is.
    handle = _kernel32().CreateFileW(_windows_path(path), generic_read, file_share_read, None,
                                     open_existing, backup_semantics, None)
    if handle is None or handle == ctypes.c_void_p(-1).value:
        error = ctypes.get_last_error()
        if error in (2, 3):  # ERROR_FILE_NOT_FOUND, ERROR_PATH_NOT_FOUND
            return None
        raise OSError(ctypes.FormatError(error))
    return msvcrt.open_osfhandle(handle, os.O_RDONLY)


# Every file loaded, by identity, with the descriptor it was loaded
# through.  The descriptor stays open: the system loader knows a loaded file
# by the name it was given, and /proc/self/fd/N (on macOS /dev/fd/N, which
# opens the same file again) reused for another file would give back the
# file loaded first.
_loaded = {}
_loaded_lock = threading.Lock()


def _load_open(descriptor, path):
    """The open file, checked, loaded as a ctypes library."""
    status = _check(descriptor)
    if sys.platform == "win32":
        # The descriptor, denying writing and deleting, stays open until the
        # loader has mapped the file; the caller closes it.
        return ctypes.CDLL(_windows_path(path), winmode=_LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR |
                           _LOAD_LIBRARY_SEARCH_SYSTEM32), False
    identity = (status.st_dev, status.st_ino)
    with _loaded_lock:
        if identity not in _loaded:
            name = f"/dev/fd/{descriptor}" if sys.platform == "darwin" else \
                f"/proc/self/fd/{descriptor}"
            try:
                library = ctypes.CDLL(name)
            except OSError as error:
                raise _Refused(str(error).replace(name + ": ", "")) from None
            _loaded[identity] = library
            return library, True
        return _loaded[identity], False


def load_file(path, what="library"):
    """The ctypes library of exactly the file at the absolute path: None
    when nothing exists there; OSError, naming the file, when it cannot be
    opened, is refused by the checks or the system loader."""
    try:
        descriptor = _open(path)
        if descriptor is None:
            return None
        kept = False
        try:
            library, kept = _load_open(descriptor, path)
            return library
        finally:
            if not kept:
                os.close(descriptor)
    except _Refused as refused:
        raise OSError(f"cannot load the kt38if {what} {shown(path)}: {shown(str(refused))}") \
            from None
    except OSError as error:
        why = error.strerror or str(error)
        raise OSError(f"cannot load the kt38if {what} {shown(path)}: {shown(why)}") from None


def _absolute(path):
    """path made absolute against the current folder.  On Linux "." parts
    go, ".." stays for the kernel to follow from wherever a symbolic link
    leads, so that the path is the file opened; Windows resolves ".." as
    text itself."""
    if sys.platform == "win32":
        return os.path.abspath(path)
    parts = [part for part in os.path.join(os.getcwd(), path).split("/") if part not in ("", ".")]
    return "/" + "/".join(parts)


def _places():
    """The default places, in order: the package folder (a wheel's), then
    the library folders of the install tree the package belongs to, which
    the build records in _installed.py when it installs the package."""
    package_dir = os.path.dirname(os.path.realpath(__file__))
    folders = [package_dir]
    try:
        from . import _installed
        folders += [os.path.join(package_dir, folder) for folder in _installed.LIBRARY_DIRS]
    except ImportError:
        pass
    # The package folder is real: ".." in the recorded folders is taken as
    # text, as the kernel would take it.
    return [os.path.normpath(os.path.join(folder, LIBRARY_NAME)) for folder in folders]


def load(path=None):
    """Returns (absolute path, ctypes library) of the file loaded, or raises
    OSError naming every place tried; ValueError for an empty path."""
    from_environment = path is None and bool(os.environ.get("KT38IF_LIBRARY"))
    if from_environment:
        path = os.environ["KT38IF_LIBRARY"]
    if path is not None:
        path = os.fspath(path)
        if not isinstance(path, str) or path == "" or "\0" in path:
            raise ValueError("the library path is empty" if path == "" else
                             "the library path must be text without NUL characters")
        path = _absolute(path)
        origin = " (from KT38IF_LIBRARY)" if from_environment else ""
        try:
            library = load_file(path)
        except OSError as error:
            raise OSError(f"{error}{origin}") from None
        if library is None:
            raise OSError(f"cannot load the kt38if library {shown(path)}: no such file{origin}")
        return path, library

    places = _places()
    for place in places:
        library = load_file(place)
        if library is not None:
            return place, library
    tried = "; ".join(f"{shown(place)} (no such file)" for place in places)
    raise OSError(f"cannot find the kt38if library; tried: {tried}; {HOW_TO_NAME}")


def resolve(library, path):
    """Every routine of ROUTINES by name, each with the argument types of its
    kind; OSError names a missing one."""
    double_p = ctypes.POINTER(ctypes.c_double)
    int64_p = ctypes.POINTER(ctypes.c_int64)
    unused = ctypes.c_void_p
    argtypes = {
        "molecular_weights": [unused, unused, double_p, int64_p, unused, int64_p, unused],
        "mean_molecular_weight": [double_p, int64_p, double_p, unused, int64_p, int64_p, int64_p],
        "mixture": [double_p, int64_p, double_p, unused, int64_p, int64_p, unused],
    }
    routines = {}
    for name, kind, _ in ROUTINES:
        try:
            routine = getattr(library, name)
        except AttributeError:
            raise OSError(f"the library {shown(path)} lacks the routine {name}") from None
        routine.argtypes = argtypes[kind]
        routine.restype = None
        routines[name] = routine
    return routines
