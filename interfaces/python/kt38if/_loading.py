"""Finds, checks and loads the kt38if shared library, and resolves its routines.

Which file is loaded follows the one search order stated in the table
program's manual page (man kt38if-table, section LIBRARY SEARCH); Library()
in __init__.py says how the package names it.  Every file, the library or
the array loop, is opened once and read once into memory, and those bytes
are checked; then the same bytes are loaded, so that nothing written to the
file after the read, nor a file swapped in at its path, reaches the code
that runs.  On Linux the bytes are loaded from a private copy of their own,
a memfd sealed against any change; on Windows from the open file, which
denies writing and deleting it, by its final path, and the file loaded is
then confirmed to be that file; on macOS, which has no sealed memory file,
from the open file itself.  The checks prove what they read: a regular
file of at most LARGEST_FILE bytes, of this Python's kind (a 64-bit ELF file
of its byte order and machine, a 64-bit PE file of its machine, a 64-bit
Mach-O dylib of its CPU type or a universal file with one), whose
headers and the segments or sections they point at lie inside the file, and
which exports the functions the caller names (on Linux each a defined global
function; on macOS the system loader's to judge), all before anything in the
file runs.  A complete file with a
corrupt relocation is the system loader's to judge.
"""

import ctypes
import os
import stat
import struct
import sys
import threading

# The routines the library exports (name, kind of arguments, Library
# method), written by the build from the routine table.
from . import _identity
from ._routines import ROUTINES

# Imported now, none on a load: a fork while another thread imports a
# module leaves that module's import lock held for good in the child, whose
# own load would then wait for it.  The codec /proc/self/maps is read in,
# the sealing's constants, and the install tree's record of its folders.
import encodings.latin_1  # noqa: F401

if sys.platform != "win32":
    import fcntl  # noqa: F401
try:
    from . import _installed
except ImportError:
    _installed = None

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
_PT_DYNAMIC = 2
_PT_NOTE = 4
_SHT_DYNSYM = 11
# The most symbols or exported names a check looks at, the table program's
# limit too (tools/loader/file_limits.h).
_MOST_TABLE_ENTRIES = 1 << 16
# PROC_SUPER_MAGIC: the file system type of the kernel's own /proc.
_PROCFS_MAGIC = 0x9FA0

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


def _read_file(descriptor, size):
    """The first size bytes of the open file, read once from its start;
    _Refused when it ends before them.  A read that returns nothing ends
    it, so that a file cut while it is read never holds the reader."""
    parts, done = [], 0
    while done < size:
        if hasattr(os, "pread"):
            chunk = os.pread(descriptor, size - done, done)
        else:
            os.lseek(descriptor, done, os.SEEK_SET)
            chunk = os.read(descriptor, size - done)
        if not chunk:
            raise _Refused("truncated or damaged (shorter than its size: cut while read)")
        parts.append(chunk)
        done += len(chunk)
    return b"".join(parts)


class _Reader:
    """Bounded reads of a file's bytes."""

    def __init__(self, data):
        self.data = data
        self.size = len(data)

    def read(self, offset, length, what):
        """Exactly length bytes at offset, or _Refused naming what reaches
        past the end of the file."""
        if not _within(self.size, offset, length):
            raise _Refused(f"truncated or damaged ({what} reaches past the end of the file)")
        return self.data[offset:offset + length]

    def name(self, offset, end):
        """The NUL-ended name at offset, looked for no further than end;
        None when none ends there."""
        stop = self.data.find(b"\0", offset, end)
        return None if stop < 0 else self.data[offset:stop]


def _require_procfs():
    """_Refused unless /proc is the kernel's: a /proc of any other making
    would name files of its own for this process's program and descriptors."""
    status = ctypes.create_string_buffer(256)  # struct statfs, f_type first
    libc = ctypes.CDLL(None, use_errno=True)
    if libc.statfs(b"/proc/self", status) != 0:
        raise _Refused("the kernel's /proc is not there "
                       f"({os.strerror(ctypes.get_errno())})")
    if ctypes.c_long.from_buffer(status).value != _PROCFS_MAGIC:
        raise _Refused("/proc is not the kernel's process file system")


_own_kind = None


def _own_elf_kind():
    """(class, byte order, machine) from this process's own ELF header."""
    global _own_kind
    if _own_kind is None:
        _require_procfs()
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


def _check_elf(reader, functions):
    """_Refused unless a 64-bit ELF file of this process's byte order and
    machine whose program headers, loadable and note segments lie inside
    it, whose dynamic section lies inside a loadable segment, and whose
    dynamic symbol table defines each of functions as a global function."""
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
    segments = [struct.unpack_from(order + "IIQQQQQ", table, i * 56) for i in range(phnum)]
    for kind, _, offset, _, _, file_size, _ in segments:
        if kind in (_PT_LOAD, _PT_NOTE) and not _within(reader.size, offset, file_size):
            raise _Refused("truncated or damaged (a segment reaches past the end of the file)")
    dynamic = [segment for segment in segments if segment[0] == _PT_DYNAMIC]
    if len(dynamic) > 1:
        raise _Refused("truncated or damaged (it has more than one dynamic section)")
    for _, _, offset, address, _, file_size, memory_size in dynamic:
        if not any(kind == _PT_LOAD and address >= load_address and
                   _within(load_memory, address - load_address, memory_size) and
                   offset >= load_offset and _within(load_file, offset - load_offset, file_size)
                   for kind, _, load_offset, load_address, _, load_file, load_memory in segments):
            raise _Refused("truncated or damaged (its dynamic section lies outside every "
                           "loadable segment)")
    found = _elf_functions(reader, order, header, set(functions))
    for name in functions:
        if name not in found:
            raise _Refused(f"not a kt38if file (it lacks the routine {name} as a defined global "
                           "function)")


def _elf_functions(reader, order, header, wanted):
    """Which of wanted the first dynamic symbol table defines as global
    functions (the one table a library has)."""
    shoff, = struct.unpack_from(order + "Q", header, 40)
    shentsize, shnum = struct.unpack_from(order + "HH", header, 58)
    found = set()
    if shentsize != 64 or not _within(reader.size, shoff, shnum * 64):
        return found
    for i in range(shnum):
        kind, = struct.unpack_from(order + "I", reader.data, shoff + i * 64 + 4)
        if kind != _SHT_DYNSYM:
            continue
        offset, size, link = struct.unpack_from(order + "QQI", reader.data, shoff + i * 64 + 24)
        entry_size, = struct.unpack_from(order + "Q", reader.data, shoff + i * 64 + 56)
        if entry_size != 24 or link >= shnum:
            return found
        names_at, names_size = struct.unpack_from(order + "QQ", reader.data, shoff + link * 64 + 24)
        if not _within(reader.size, offset, size) or not _within(reader.size, names_at, names_size):
            return found
        if size // 24 > _MOST_TABLE_ENTRIES:
            raise _Refused(f"not a kt38if file (its symbol table has more than "
                           f"{_MOST_TABLE_ENTRIES} entries)")
        for k in range(size // 24):
            name_at, info, _, section = struct.unpack_from(order + "IBBH", reader.data,
                                                           offset + k * 24)
            if section == 0 or info >> 4 != 1 or info & 0xF != 2 or name_at >= names_size:
                continue                  # undefined, not STB_GLOBAL, not STT_FUNC
            name = reader.name(names_at + name_at, names_at + names_size)
            if name is not None and name.decode("latin-1") in wanted:
                found.add(name.decode("latin-1"))
        return found
    return found


def _own_pe_machine():
    """The machine type in this process's own image, as Windows mapped it."""
    kernel32 = _kernel32()
    base = kernel32.GetModuleHandleW(None)
    e_lfanew, = struct.unpack("<I", ctypes.string_at(base + 0x3C, 4))
    return struct.unpack("<H", ctypes.string_at(base + e_lfanew + 4, 2))[0]


def _check_pe(reader, own_machine, functions=()):
    """_Refused unless a 64-bit PE file of this process's machine whose
    headers and sections lie inside it, and which exports each of
    functions by name."""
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
    layout = []
    for i in range(sections):
        address, = struct.unpack_from("<I", table, i * 40 + 12)
        raw_size, raw_offset = struct.unpack_from("<II", table, i * 40 + 16)
        if not _within(reader.size, raw_offset, raw_size):
            raise _Refused("truncated or damaged (a section reaches past the end of the file)")
        layout.append((address, raw_size, raw_offset))
    if functions:
        optional = reader.read(e_lfanew + 24, optional_size, "its optional header")
        found = _pe_exports(reader, layout, optional)
        for name in functions:
            if name not in found:
                raise _Refused(f"not a kt38if file (it lacks the routine {name})")


def _pe_exports(reader, layout, optional):
    """The names the export table lists, read through the sections."""
    def at(address, length):
        for start, raw_size, raw_offset in layout:
            if start <= address and _within(raw_size, address - start, length):
                return raw_offset + address - start, raw_size - (address - start)
        return None, 0

    if len(optional) < 112 + 8:
        return set()
    directory, size = struct.unpack_from("<II", optional, 112)
    where, _ = at(directory, 40)
    if size == 0 or where is None:
        return set()
    count, = struct.unpack_from("<I", reader.data, where + 24)
    names_at, = struct.unpack_from("<I", reader.data, where + 32)
    if count > _MOST_TABLE_ENTRIES:
        raise _Refused(f"not a kt38if file (its export table has more than "
                       f"{_MOST_TABLE_ENTRIES} names)")
    found = set()
    for i in range(count):
        entry, _ = at(names_at + 4 * i, 4)
        if entry is None:
            break
        name_address, = struct.unpack_from("<I", reader.data, entry)
        start, left = at(name_address, 1)
        name = None if start is None else reader.name(start, start + left)
        if name is not None:
            found.add(name.decode("latin-1"))
    return found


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


def _check(data, functions):
    """_Refused unless the file's bytes are one the system loader can take
    and export each of functions."""
    if len(data) > LARGEST_FILE:
        raise _Refused(f"larger than {LARGEST_FILE >> 20} MiB, too large for a kt38if library")
    reader = _Reader(data)
    if sys.platform == "win32":
        _check_pe(reader, _own_pe_machine(), functions)
    elif sys.platform == "darwin":
        _check_macho(reader, _own_macho_cpu())
    else:
        _check_elf(reader, functions)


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
        kernel32.GetFinalPathNameByHandleW.argtypes = [ctypes.c_void_p, ctypes.c_wchar_p,
                                                       ctypes.c_uint32, ctypes.c_uint32]
        kernel32.GetFinalPathNameByHandleW.restype = ctypes.c_uint32
        kernel32.GetModuleFileNameW.argtypes = [ctypes.c_void_p, ctypes.c_wchar_p,
                                                ctypes.c_uint32]
        kernel32.GetModuleFileNameW.restype = ctypes.c_uint32
        kernel32.GetFileInformationByHandle.argtypes = [ctypes.c_void_p, ctypes.c_void_p]
        kernel32.GetFileInformationByHandle.restype = ctypes.c_int
        kernel32.CloseHandle.argtypes = [ctypes.c_void_p]
        kernel32.FreeLibrary.argtypes = [ctypes.c_void_p]
        _kernel32_dll = kernel32
    return _kernel32_dll


def _windows_path(path):
    """A long absolute path reaches the file only with the \\\\?\\ prefix."""
    if len(path) >= 260 and path[1:2] == ":":
        return "\\\\?\\" + path
    return path


_INVALID_HANDLE = ctypes.c_void_p(-1).value


def _open(path):
    """A descriptor of the file at path, or None when nothing exists there
    (no entry, a symbolic link to none, or a path through a file that is not
    a folder).  Not blocking: a FIFO opens at once and is then refused for
    what it is.  On Windows others may read the file, never write, rename or
    delete it, while the descriptor is open."""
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
    if handle is None or handle == _INVALID_HANDLE:
        error = ctypes.get_last_error()
        if error in (2, 3):  # ERROR_FILE_NOT_FOUND, ERROR_PATH_NOT_FOUND
            return None
        raise OSError(ctypes.FormatError(error))
    return msvcrt.open_osfhandle(handle, os.O_RDONLY)


def _sealed_copy(data):
    """A memfd holding data, sealed against writing, shrinking, growing and
    any change of its seals: what the system loader maps from it can never
    change."""
    import fcntl  # POSIX only

    flags = os.MFD_CLOEXEC | os.MFD_ALLOW_SEALING
    try:
        copy = os.memfd_create("kt38if-library", flags | 0x10)  # MFD_EXEC, where known
    except OSError:
        copy = os.memfd_create("kt38if-library", flags)
    try:
        view, done = memoryview(data), 0
        while done < len(data):
            done += os.write(copy, view[done:])
        fcntl.fcntl(copy, fcntl.F_ADD_SEALS, fcntl.F_SEAL_WRITE | fcntl.F_SEAL_SHRINK |
                    fcntl.F_SEAL_GROW | fcntl.F_SEAL_SEAL)
    except BaseException:
        os.close(copy)
        raise
    return copy


def _maps_file(descriptor, address):
    """Whether address lies in a mapping of the open file (its device and
    inode, as /proc/self/maps lists them)."""
    status = os.fstat(descriptor)
    with open("/proc/self/maps", encoding="latin-1") as maps:
        for line in maps:
            fields = line.split()
            start, _, end = fields[0].partition("-")
            if int(start, 16) <= address < int(end, 16):
                major, _, minor = fields[3].partition(":")
                return ((int(major, 16), int(minor, 16), int(fields[4])) ==
                        (os.major(status.st_dev), os.minor(status.st_dev), status.st_ino))
    return False


# How many names a load tries for the copy: each one the system loader
# already knows for another object costs one.
_MOST_NAMES = 64


def _load_linux(data, functions):
    """The bytes, loaded from a sealed copy through its name with every
    function bound now.  The system loader hands back an object loaded
    before under the same name without opening the name again, so the
    object it gives must be the copy; if not, the copy is tried again under
    another descriptor's name."""
    import fcntl  # POSIX only

    _require_procfs()
    copy = _sealed_copy(data)
    try:
        for tried in range(1, _MOST_NAMES + 1):
            name = f"/proc/self/fd/{copy}"
            try:
                library = ctypes.CDLL(name, mode=os.RTLD_NOW | os.RTLD_LOCAL)
            except OSError as error:
                raise _Refused(str(error).replace(name + ": ", "")) from None
            address = ctypes.cast(getattr(library, functions[0]), ctypes.c_void_p).value
            if _maps_file(copy, address):
                # The copy stays open: its name, closed and reused, would be
                # another's.
                return library
            ctypes.CDLL(None).dlclose(ctypes.c_void_p(library._handle))
            if tried == _MOST_NAMES:
                raise _Refused("the system loader gave another object, loaded before under the "
                               f"name {name}")
            renamed = fcntl.fcntl(copy, fcntl.F_DUPFD_CLOEXEC, copy + 1)
            os.close(copy)
            copy = renamed
    except BaseException:
        os.close(copy)
        raise


class _FileInformation(ctypes.Structure):
    """BY_HANDLE_FILE_INFORMATION."""
    _fields_ = [("attributes", ctypes.c_uint32), ("times", ctypes.c_uint32 * 6),
                ("volume", ctypes.c_uint32), ("size", ctypes.c_uint32 * 2),
                ("links", ctypes.c_uint32), ("index_high", ctypes.c_uint32),
                ("index_low", ctypes.c_uint32)]


def _file_id(kernel32, handle):
    information = _FileInformation()
    if not kernel32.GetFileInformationByHandle(handle, ctypes.byref(information)):
        return None
    return information.volume, information.index_high, information.index_low


def _named_file(kernel32, path):
    """The volume and file ID of the file at path, or None."""
    named = kernel32.CreateFileW(path, 0, 0x7, None, 3, 0x02000000, None)  # any share, existing
    if named is None or named == _INVALID_HANDLE:
        return None
    try:
        return _file_id(kernel32, named)
    finally:
        kernel32.CloseHandle(named)


def _final_path(kernel32, handle, path):
    """The final path of the open file; else (Wine gives none past
    MAX_PATH) the path it was opened by, which the checks around the load
    hold to the same file."""
    size = 512
    while size <= 32768:
        buffer = ctypes.create_unicode_buffer(size)
        length = kernel32.GetFinalPathNameByHandleW(handle, buffer, size, 0)  # VOLUME_NAME_DOS
        if length == 0 and ctypes.get_last_error() != 234:  # ERROR_MORE_DATA
            break
        if 0 < length < size:
            return buffer.value
        size = max(length + 1, size * 2)
    return _windows_path(path)


# How many times the final path is asked for: a system that works it out
# from the path the file was opened by (Wine does) gives another file's
# while a link on that path is changed.
_MOST_FINAL_PATHS = 16


def _load_windows(descriptor, path):
    """The open file by its final path, which must name the open file
    before the load; after it, the module loaded must be that file (its
    volume and file ID), else it is unloaded and refused."""
    import msvcrt  # Windows only

    kernel32 = _kernel32()
    handle = msvcrt.get_osfhandle(descriptor)
    held = _file_id(kernel32, handle)
    for _ in range(_MOST_FINAL_PATHS):
        final = _final_path(kernel32, handle, path)
        if held is not None and _named_file(kernel32, final) == held:
            break
    else:
        raise _Refused("its final path names another file")
    library = ctypes.CDLL(final, winmode=_LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR |
                          _LOAD_LIBRARY_SEARCH_SYSTEM32)
    name = ctypes.create_unicode_buffer(32768)
    length = kernel32.GetModuleFileNameW(library._handle, name, len(name))
    if length == 0 or _named_file(kernel32, name.value) != held:
        kernel32.FreeLibrary(library._handle)
        raise _Refused("the system loaded another file than the one checked")
    return library


# Every file loaded on Linux, by its device and inode (and its size and
# times, so that another file given a freed inode number is another file),
# with the sealed copy it was loaded from.
_loaded = {}
# Reentrant, for a signal handler that loads while its thread holds it; made
# anew in a child of fork, where another thread of the parent may hold it.
_loaded_lock = threading.RLock()


def _unlock_in_child():
    global _loaded_lock
    _loaded_lock = threading.RLock()


if hasattr(os, "register_at_fork"):
    os.register_at_fork(after_in_child=_unlock_in_child)


def _image_digest(data):
    """The image digest (_identity) of the bytes checked and loaded; None
    for a kind of file it has no digest for (Mach-O), which no build's
    digest matches."""
    try:
        return _identity.image_digest(data)
    except _identity.NotAnImage:
        return None


def image_digest(library):
    """The image digest of the bytes a library returned here was loaded
    from: the very bytes checked, read once."""
    return library.kt38if_image_digest


def _load_macos(descriptor):
    """The open file through its descriptor's name, /dev/fd/N, which opens
    that same file again.  macOS has no sealed memory file: the bytes loaded
    are the open file's, which the checks read just before."""
    name = f"/dev/fd/{descriptor}"
    try:
        return ctypes.CDLL(name, mode=os.RTLD_NOW | os.RTLD_LOCAL)
    except OSError as error:
        raise _Refused(str(error).replace(name + ": ", "")) from None


def _load_open(descriptor, path, functions):
    """The open file, read once, checked, loaded as a ctypes library."""
    status = os.fstat(descriptor)
    if not stat.S_ISREG(status.st_mode):
        raise _Refused("not a regular file")
    if status.st_size > LARGEST_FILE:
        raise _Refused(f"larger than {LARGEST_FILE >> 20} MiB, too large for a kt38if library")
    if sys.platform == "win32":
        data = _read_file(descriptor, status.st_size)
        _check(data, functions)
        # The descriptor, denying writing and deleting, stays open until the
        # file loaded is confirmed; the caller closes it.
        library = _load_windows(descriptor, path)
        library.kt38if_image_digest = _image_digest(data)
        return library
    identity = (status.st_dev, status.st_ino, status.st_size, status.st_mtime_ns,
                status.st_ctime_ns)
    with _loaded_lock:
        if identity not in _loaded:
            data = _read_file(descriptor, status.st_size)
            _check(data, functions)
            if sys.platform == "darwin":
                library = _load_macos(descriptor)
            else:
                library = _load_linux(data, functions)
            library.kt38if_image_digest = _image_digest(data)
            _loaded[identity] = library
        return _loaded[identity]


def load_file(path, what="library", functions=None):
    """The ctypes library of exactly the file at the absolute path, which
    must export functions (by default the routines of ROUTINES): None when
    nothing exists there; OSError, naming the file, when it cannot be
    opened, is refused by the checks or the system loader."""
    if functions is None:
        functions = [name for name, _, _ in ROUTINES]
    try:
        descriptor = _open(path)
        if descriptor is None:
            return None
        try:
            return _load_open(descriptor, path, functions)
        finally:
            os.close(descriptor)
    except _Refused as refused:
        why = str(refused).replace("not a kt38if file", f"not a kt38if {what}")
        raise OSError(f"cannot load the kt38if {what} {shown(path)}: {shown(why)}") from None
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
    if _installed is not None:
        folders += [os.path.join(package_dir, folder) for folder in _installed.LIBRARY_DIRS]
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
