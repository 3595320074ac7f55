"""Which build a library file is: the SHA-256 of what the system loader maps
from it, the same before and after the file is stripped.

The package takes its vector loop only for the very library it was built
with (Library.vectorised), and knows that library by this digest, which the
build records in the array loop (kt38if_array_library_image).  A file's own
SHA-256 would not do: dh_strip rewrites the Debian package's library after
the build, dropping the symbol table and the .comment section.  A build
identity (the GNU build-id, the PE debug GUID) would survive that, but also
survives a patch of the code itself.  What the loader maps survives only
stripping:

- ELF: each PT_LOAD segment's type, flags, addresses, sizes and alignment and
  its bytes in the file, with the ELF header's fields that locate the section
  table (e_shoff, e_shnum, e_shstrndx), which stripping changes and the loader
  never reads, counted as zero.
- PE: the COFF and optional headers, with the checksum and the certificate
  table's entry (which signing changes) counted as zero, the section table
  and each section's bytes.

Run as a program (python3 _identity.py FILE [HEADER]), it prints FILE's
digest, or writes it to the C header HEADER as KT38IF_LIBRARY_IMAGE_SHA256:
the build records it so in the array loop.  The file is at most 64 MiB: the checks refuse larger
ones before any digest.
"""

import hashlib
import struct
import sys


class NotAnImage(Exception):
    """The bytes are no ELF or PE file this reads."""


def _region(data, offset, size):
    if offset < 0 or size < 0 or offset + size > len(data):
        raise NotAnImage("a segment or section reaches past the end of the file")
    return data[offset:offset + size]


def _elf_digest(data):
    if len(data) < 64 or data[4] != 2:
        raise NotAnImage("not a 64-bit ELF file")
    order = "<" if data[5] == 1 else ">"
    header = bytearray(data[:64])
    header[0x28:0x30] = bytes(8)  # e_shoff
    header[0x3C:0x40] = bytes(4)  # e_shnum, e_shstrndx
    masked = bytes(header) + data[64:]
    phoff, = struct.unpack_from(order + "Q", data, 32)
    phentsize, phnum = struct.unpack_from(order + "HH", data, 54)
    if phentsize != 56:
        raise NotAnImage("program headers not of the 64-bit size")
    table = _region(data, phoff, phnum * 56)
    digest = hashlib.sha256(b"ELF")
    for i in range(phnum):
        kind, flags, offset, address, _, file_size, memory_size, align = struct.unpack_from(
            order + "IIQQQQQQ", table, i * 56)
        if kind == 1:  # PT_LOAD
            digest.update(struct.pack("<IIQQQQ", kind, flags, address, file_size, memory_size,
                                      align))
            digest.update(_region(masked, offset, file_size))
    return digest.hexdigest()


def _pe_digest(data):
    if len(data) < 64:
        raise NotAnImage("not a PE file")
    e_lfanew, = struct.unpack_from("<I", data, 0x3C)
    coff = _region(data, e_lfanew, 24)
    if coff[:4] != b"PE\0\0":
        raise NotAnImage("not a PE file")
    sections, = struct.unpack_from("<H", coff, 6)
    optional_size, = struct.unpack_from("<H", coff, 20)
    optional = bytearray(_region(data, e_lfanew + 24, optional_size))
    if optional_size < 152 or struct.unpack_from("<H", optional, 0)[0] != 0x20B:
        raise NotAnImage("not a 64-bit PE file")
    optional[64:68] = bytes(4)  # CheckSum
    optional[144:152] = bytes(8)  # the certificate table's data directory entry
    table = _region(data, e_lfanew + 24 + optional_size, sections * 40)
    digest = hashlib.sha256(b"PE")
    digest.update(coff)
    digest.update(bytes(optional))
    digest.update(table)
    for i in range(sections):
        raw_size, raw_offset = struct.unpack_from("<II", table, i * 40 + 16)
        digest.update(_region(data, raw_offset, raw_size))
    return digest.hexdigest()


def image_digest(data):
    """The digest of an ELF or PE file's bytes, as lowercase hex; NotAnImage
    for anything else."""
    if data[:4] == b"\x7fELF":
        return _elf_digest(data)
    if data[:2] == b"MZ":
        return _pe_digest(data)
    raise NotAnImage("neither an ELF nor a PE file")


def _main(arguments):
    with open(arguments[0], "rb") as library:
        data = library.read()
    try:
        digest = image_digest(data)
    except NotAnImage:
        # A Mach-O library: the package computes no digest of one, so no
        # loaded file matches the empty one and the loop calls the routine
        # once per value there.
        if len(arguments) == 1 or data[:4] not in (b"\xcf\xfa\xed\xfe", b"\xca\xfe\xba\xbe"):
            raise
        digest = ""
    if len(arguments) == 1:
        print(digest)
        return
    with open(arguments[1], "w", encoding="ascii") as header:
        header.write("/* The image digest of the library this array loop was built with, written\n"
                     " * by the build (kt38if/_identity.py). */\n"
                     f"#define KT38IF_LIBRARY_IMAGE_SHA256 \"{digest}\"\n")


if __name__ == "__main__":
    _main(sys.argv[1:])
