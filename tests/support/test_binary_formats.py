"""The test tools' readers (binary_formats.py) on files whose fields are
known from how they were written: the ELF and PE files of
tests/table/craft_library.py, and small Mach-O files, tries and rebase
opcodes written here."""

import struct
import sys
from pathlib import Path

import pytest

HERE = Path(__file__).resolve().parent
sys.path[:0] = [str(HERE), str(HERE.parent / "table")]
import binary_formats  # noqa: E402
import craft_library  # noqa: E402


@pytest.mark.parametrize("machine", [62, 183])
def test_elf_machine_and_program_headers(machine):
    data = craft_library.elf("good", machine)
    assert binary_formats.machine_of(data) == ("elf", machine)
    headers = binary_formats.Elf(data).program_headers()
    assert [(h.at, h.type, h.offset, h.filesz) for h in headers] == [
        (64, binary_formats.PT_LOAD, 0, len(data)),
        (64 + 56, binary_formats.PT_NOTE, 64 + 2 * 56, headers[1].filesz)]
    assert data[headers[1].offset + 12:headers[1].offset + 19] == b"kt38if\0"


@pytest.mark.parametrize("machine", [0x8664, 0xAA64])
def test_pe_machine_and_export_directory(machine):
    data = craft_library.pe("good", machine)
    assert binary_formats.machine_of(data) == ("pe", machine)
    dll = binary_formats.Pe(data)
    assert [s.name for s in dll.sections] == [".rdata"]
    # The crafted file's one section is at 0x1000, from file offset 0x200,
    # and begins with the export directory.
    assert dll.export_directory() == 0x200
    assert dll.export_field("ordinal_base") == 1
    assert dll.export_field("name_count") == len(craft_library.ROUTINES)
    names = dll.offset_of(dll.export_field("names"))
    first = dll.offset_of(struct.unpack_from("<I", data, names)[0])
    assert data[first:data.index(b"\0", first)].decode() == craft_library.ROUTINES[0]
    with pytest.raises(ValueError, match="no section holds"):
        dll.offset_of(0x100000)


@pytest.mark.parametrize("data, message", [
    (b"\x7fELX" + bytes(60), "not a PE file"),
    (b"MZ" + bytes(0x3A) + struct.pack("<I", 64) + b"PE\0\1" + bytes(20), "no PE signature"),
])
def test_a_file_of_no_format_is_refused(data, message):
    with pytest.raises(ValueError, match=message):
        binary_formats.machine_of(data)


def macho(cpu=binary_formats.CPU_TYPES["arm64"], flags=0x85):
    """A thin file of a header, a segment of one section and a build
    version."""
    section = b"__text".ljust(16, b"\0") + b"__TEXT".ljust(16, b"\0") + bytes(32)
    section += struct.pack("<I", 0x80000400) + bytes(12)
    segment = struct.pack("<II16sQQQQiiII", binary_formats.LC_SEGMENT_64, 72 + 80, b"__TEXT",
                          0x4000, 0x8000, 0, 0x2000, 5, 5, 1, 0) + section
    build = struct.pack("<IIIIII", binary_formats.LC_BUILD_VERSION, 24, 1, 0x0B0000, 0x0E0000, 0)
    header = struct.pack("<IIIIIIII", binary_formats.MACHO_MAGIC_64, cpu, 0, 6, 2,
                         len(segment) + len(build), flags, 0)
    return header + segment + build


def test_macho_header_segments_and_build_version():
    data = macho()
    assert binary_formats.machine_of(data) == ("macho", binary_formats.CPU_TYPES["arm64"])
    file = binary_formats.MachO(data)
    assert (file.header.filetype, file.header.ncmds, file.header.flags) == (6, 2, 0x85)
    assert [c.at for c in file.commands] == [32, 32 + 152]
    assert file.segments() == [binary_formats.Segment(
        "__TEXT", 0x4000, 0x8000, 0, 0x2000, 5, [binary_formats.MachSection("__text",
                                                                        0x80000400)])]
    assert file.build_versions() == [(1, 0x0B0000, 0x0E0000)]
    with pytest.raises(ValueError, match="not a 64-bit Mach-O file"):
        binary_formats.MachO(b"\xce\xfa\xed\xfe" + data[4:])


def test_universal_slices():
    thin = {"arm64": macho(), "x86_64": macho(binary_formats.CPU_TYPES["x86_64"])}
    header = struct.pack(">II", binary_formats.FAT_MAGIC, 3)
    body, at = b"", 8 + 20 * 3
    for cpu, data in [(0x0100000C, thin["arm64"]), (0x01000007, thin["x86_64"]),
                      (0x12, b"other")]:
        header += struct.pack(">IIIII", cpu, 0, at + len(body), len(data), 0)
        body += data
    assert binary_formats.slices(header + body) == {**thin, "0x12": b"other"}
    assert binary_formats.slices(thin["arm64"]) is None


def test_export_trie():
    # The root: no terminal, one edge "_k" to node 6; node 6: no terminal,
    # edges "a" and "b"; their terminals: flags 0 and 0x10, addresses 0x80
    # (two bytes of LEB128) and 5.
    trie = bytes([0, 1]) + b"_k\0" + bytes([6])
    trie += bytes([0, 2]) + b"a\0" + bytes([14]) + b"b\0" + bytes([19])
    trie += bytes([3, 0, 0x80, 0x01, 0]) + bytes([2, 0x10, 5, 0])
    assert binary_formats.trie_exports(trie) == {"_ka": (0, 0x80), "_kb": (0x10, 5)}
    # A child that is the root again.
    with pytest.raises(ValueError, match="cycle"):
        binary_formats.trie_exports(bytes([0, 1]) + b"x\0" + bytes([0]))


SIZES = [0x4000, 0x100]
# Opcodes and the places they rebase: each opcode's step, a skip after each
# pointer, and the stop at the first place outside its segment.
REBASES = [
    ([0x11, 0x21, 0x08, 0x53, 0x00], [(1, 8), (1, 16), (1, 24)]),
    ([0x11, 0x21, 0x00, 0x60, 0x02, 0x00], [(1, 0), (1, 8)]),
    ([0x11, 0x21, 0x00, 0x70, 0x10, 0x51], [(1, 0), (1, 24)]),
    ([0x11, 0x21, 0x00, 0x30, 0x10, 0x51], [(1, 16)]),
    ([0x11, 0x21, 0x00, 0x43, 0x51], [(1, 24)]),
    ([0x11, 0x21, 0x00, 0x80, 0x03, 0x10], [(1, 0), (1, 24), (1, 48)]),
    ([0x11, 0x20, 0x00, 0x81, 0x02, 0x00], [(0, 0), (0, 8)]),
    ([0x11, 0x21, 0xF8, 0x01, 0x60, 0xFF, 0xFF, 0x03], [(1, 0xF8), (1, 0x100)]),
    ([0x11, 0x25, 0x00, 0x52], [(5, 0)]),
    ([0x11, 0x51], [(None, 0)]),
    ([0x11, 0x21, 0x00, 0x51, 0x00, 0x51], [(1, 0)]),
]


@pytest.mark.parametrize("opcodes, places", REBASES)
def test_rebase_places(opcodes, places):
    assert binary_formats.rebase_places(bytes(opcodes), SIZES) == places


@pytest.mark.parametrize("opcodes, message", [
    ([0x12, 0x21, 0x00, 0x51], "a rebase of type 2"),
    ([0x11, 0x21, 0x00, 0x90], "rebase opcode 0x90"),
])
def test_rebase_opcodes_refused(opcodes, message):
    with pytest.raises(ValueError, match=message):
        binary_formats.rebase_places(bytes(opcodes), SIZES)
