"""Reads the library formats the test tools look into, one reader each: ELF
(64-bit), PE32+ and Mach-O (64-bit, thin or universal).  It takes the
fields as the file has them and judges nothing: what a kt38if file must be
is each check's own (tests/macos/macho_file.py, tests/wheel/check_wheel.py,
...).  A field past the end of the data raises struct.error or IndexError,
a wrong magic ValueError.  The Python package's own checks
(interfaces/python/kt38if/_loading.py, _identity.py) read files apart from
this, so that what tests them does not share their reading.
"""

import struct
from collections import namedtuple

# ELF ----------------------------------------------------------------------

ELF_MAGIC = b"\x7fELF"
PT_LOAD, PT_DYNAMIC, PT_NOTE = 1, 2, 4
# The 64-bit header's fields a tool reads or alters: (offset, struct code).
ELF_FIELDS = {"e_machine": (18, "H"), "e_phoff": (32, "Q"), "e_shoff": (40, "Q"),
              "e_phentsize": (54, "H"), "e_phnum": (56, "H")}
# AT is where the header itself lies in the file, for a check that alters it.
ProgramHeader = namedtuple("ProgramHeader",
                           "at type flags offset vaddr paddr filesz memsz align")


class Elf:
    """A 64-bit ELF file of either byte order."""

    def __init__(self, data):
        if data[:4] != ELF_MAGIC:
            raise ValueError("not an ELF file")
        self.data = data
        self.is_64 = data[4] == 2
        self.order = "<" if data[5] == 1 else ">"
        self.machine = self.field("e_machine")

    def field(self, name):
        offset, code = ELF_FIELDS[name]
        return struct.unpack_from(self.order + code, self.data, offset)[0]

    def program_headers(self):
        phoff, entry_size, count = (self.field(name) for name in ("e_phoff", "e_phentsize",
                                                                  "e_phnum"))
        return [ProgramHeader(phoff + entry_size * i,
                              *struct.unpack_from(self.order + "IIQQQQQQ", self.data,
                                                  phoff + entry_size * i))
                for i in range(count)]


# PE -----------------------------------------------------------------------

PE_SIGNATURE = b"PE\0\0"
DIRECTORY_EXPORT = 0
PeSection = namedtuple("PeSection",
                       "name virtual_size virtual_address raw_size raw_offset characteristics")
# The export directory's fields, by name, at their offsets in it.
EXPORT_FIELDS = {"ordinal_base": 16, "function_count": 20, "name_count": 24, "functions": 28,
                 "names": 32, "ordinals": 36}


class Pe:
    """A PE32+ file: its COFF header, its sections and its data directories."""

    def __init__(self, data):
        if data[:2] != b"MZ":
            raise ValueError("not a PE file (no MZ header)")
        self.data = data
        self.header, = struct.unpack_from("<I", data, 0x3C)
        if data[self.header:self.header + 4] != PE_SIGNATURE:
            raise ValueError("not a PE file (no PE signature)")
        self.machine, count, _, _, _, optional_size = struct.unpack_from(
            "<HHIIIH", data, self.header + 4)
        self.optional = self.header + 24
        table = self.optional + optional_size
        self.sections = [PeSection(data[at:at + 8].rstrip(b"\0").decode("latin-1"),
                                   *struct.unpack_from("<IIII", data, at + 8),
                                   struct.unpack_from("<I", data, at + 36)[0])
                         for at in range(table, table + 40 * count, 40)]

    def directory(self, index):
        """(rva, size) of data directory INDEX."""
        return struct.unpack_from("<II", self.data, self.optional + 112 + 8 * index)

    def offset_of(self, rva):
        """The file offset of RVA, through the section holding it."""
        for section in self.sections:
            if section.virtual_address <= rva < section.virtual_address + max(
                    section.virtual_size, section.raw_size):
                return rva - section.virtual_address + section.raw_offset
        raise ValueError(f"no section holds the address {rva:#x}")

    def export_directory(self):
        """The file offset of the export directory."""
        return self.offset_of(self.directory(DIRECTORY_EXPORT)[0])

    def export_field(self, name):
        return struct.unpack_from("<I", self.data,
                                  self.export_directory() + EXPORT_FIELDS[name])[0]


# Mach-O -------------------------------------------------------------------

MACHO_MAGIC_64 = 0xFEEDFACF
FAT_MAGIC = 0xCAFEBABE
CPU_TYPES = {"arm64": 0x0100000C, "x86_64": 0x01000007}
LC_SEGMENT_64 = 0x19
LC_BUILD_VERSION = 0x32
MachHeader = namedtuple("MachHeader", "magic cpu subtype filetype ncmds sizeofcmds flags")
# AT is the command's offset in the file, BODY its bytes.
Command = namedtuple("Command", "cmd at body")
Segment = namedtuple("Segment", "name vmaddr vmsize fileoff filesize initprot sections")
MachSection = namedtuple("MachSection", "name flags")
REBASE_TYPE_POINTER = 1
POINTER = 8


class MachO:
    """A thin 64-bit Mach-O file: its header and load commands."""

    def __init__(self, data):
        self.data = data
        self.header = MachHeader(*struct.unpack_from("<IIIIIII", data, 0))
        if self.header.magic != MACHO_MAGIC_64:
            raise ValueError(f"magic {self.header.magic:#x}: not a 64-bit Mach-O file")
        self.commands, at = [], 32
        for _ in range(self.header.ncmds):
            cmd, size = struct.unpack_from("<II", data, at)
            self.commands.append(Command(cmd, at, data[at:at + size]))
            at += size

    def segments(self):
        found = []
        for command in self.commands:
            if command.cmd != LC_SEGMENT_64:
                continue
            body = command.body
            vmaddr, vmsize, fileoff, filesize, _, initprot, count = struct.unpack_from(
                "<QQQQiiI", body, 24)
            sections = [MachSection(body[at:at + 16].rstrip(b"\0").decode(),
                                    struct.unpack_from("<I", body, at + 64)[0])
                        for at in range(72, 72 + 80 * count, 80)]
            found.append(Segment(body[8:24].rstrip(b"\0").decode(), vmaddr, vmsize, fileoff,
                                 filesize, initprot, sections))
        return found

    def build_versions(self):
        """(platform, minimum, sdk) of each LC_BUILD_VERSION, packed 16.8.8."""
        return [struct.unpack_from("<III", c.body, 8) for c in self.commands
                if c.cmd == LC_BUILD_VERSION]


def uleb(data, at):
    """An unsigned LEB128 number at AT, and the offset past it."""
    value = shift = 0
    while True:
        byte = data[at]
        at += 1
        value |= (byte & 0x7F) << shift
        shift += 7
        if byte < 0x80:
            return value, at


def trie_exports(trie):
    """{name: (flags, address)} of every terminal of an export trie; a cycle
    is a ValueError."""
    found, pending, seen = {}, [(0, "")], set()
    while pending:
        node, prefix = pending.pop()
        if node in seen:
            raise ValueError("the export trie has a cycle")
        seen.add(node)
        size, at = uleb(trie, node)
        if size:
            flags, inner = uleb(trie, at)
            address, _ = uleb(trie, inner)
            found[prefix] = (flags, address)
        at += size
        children = trie[at]
        at += 1
        for _ in range(children):
            end = trie.index(b"\0", at)
            edge = trie[at:end].decode()
            child, at = uleb(trie, end + 1)
            pending.append((child, prefix + edge))
    return found


def rebase_places(opcodes, segment_sizes):
    """(segment index, offset) of every rebase the opcodes make, in order,
    given each segment's size in memory; one of a type other than a
    pointer, or an unknown opcode, is a ValueError.  The list ends at the
    first rebase that is not a whole pointer inside its segment (its
    segment None if none was set), however many a run had left."""
    places, kind, segment, offset, at = [], 0, None, 0, 0
    while at < len(opcodes):
        byte = opcodes[at]
        at += 1
        opcode, immediate = byte & 0xF0, byte & 0x0F
        if opcode == 0x00:                                       # DONE
            break
        if opcode == 0x10:                                       # SET_TYPE_IMM
            kind = immediate
        elif opcode == 0x20:                                     # SET_SEGMENT_AND_OFFSET_ULEB
            segment = immediate
            offset, at = uleb(opcodes, at)
        elif opcode == 0x30:                                     # ADD_ADDR_ULEB
            step, at = uleb(opcodes, at)
            offset += step
        elif opcode == 0x40:                                     # ADD_ADDR_IMM_SCALED
            offset += immediate * POINTER
        elif opcode in (0x50, 0x60, 0x70, 0x80):
            if opcode == 0x50:                                   # DO_REBASE_IMM_TIMES
                count, skip = immediate, 0
            elif opcode == 0x60:                                 # DO_REBASE_ULEB_TIMES
                (count, at), skip = uleb(opcodes, at), 0
            elif opcode == 0x70:                                 # DO_REBASE_ADD_ADDR_ULEB
                count = 1
                skip, at = uleb(opcodes, at)
            else:                                                # ..._ULEB_TIMES_SKIPPING_ULEB
                count, at = uleb(opcodes, at)
                skip, at = uleb(opcodes, at)
            if kind != REBASE_TYPE_POINTER:
                raise ValueError(f"a rebase of type {kind}")
            for _ in range(count):
                places.append((segment, offset))
                if segment is None or segment >= len(segment_sizes) or \
                        offset + POINTER > segment_sizes[segment]:
                    return places
                offset += POINTER + skip
        else:
            raise ValueError(f"rebase opcode {byte:#x}")
    return places


def slices(data):
    """{arch: bytes} of a universal file's slices (fat_header and fat_arch,
    big-endian), an unknown CPU type named in hex; None for a file that is
    not universal."""
    if len(data) < 8 or struct.unpack_from(">I", data, 0)[0] != FAT_MAGIC:
        return None
    archs = {cpu: arch for arch, cpu in CPU_TYPES.items()}
    found = {}
    for index in range(struct.unpack_from(">I", data, 4)[0]):
        cpu, _, offset, size, _ = struct.unpack_from(">IIIII", data, 8 + 20 * index)
        found[archs.get(cpu, hex(cpu))] = data[offset:offset + size]
    return found


def machine_of(data):
    """("elf" | "pe" | "macho", the machine field) of a library file."""
    if data[:4] == MACHO_MAGIC_64.to_bytes(4, "little"):
        return "macho", MachO(data).header.cpu
    if data[:4] == ELF_MAGIC:
        return "elf", Elf(data).machine
    return "pe", Pe(data).machine
