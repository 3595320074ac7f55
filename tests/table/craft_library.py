#!/usr/bin/env python3
"""Writes a small crafted library file for the file checks' cases: an ELF
or PE file with the headers, symbols, names and version a case needs, and
nothing to run.  Each variant is one damage or one edge a check must see.

    craft_library.py elf VARIANT MACHINE OUT    (MACHINE: e_machine, 62 or 183)
    craft_library.py pe VARIANT MACHINE OUT     (MACHINE: 0x8664 or 0xaa64)

ELF variants: good, version_32, version_33, version_plus, huge_names,
many_symbols, headers_past_end,
big_endian, class_32, other_machine, local, undefined, object, note_wraps,
note_past_end, descsz_past_end, other_note_type (a note of kt38if's of
another type first, holding another version), version_not_last (the version
in the first of two note segments), dynamic_inside, dynamic_outside (its
dynamic segment past every loadable one), dynamic_twice, size_64_mib and
size_past_64_mib (the good file padded to the largest size taken, and one
byte more), and, each costing billions of reads to a check
without one budget over all its tables: many_symbol_tables, many_note_segments.
PE variants: good (FILEVERSION 1,2,3,4), huge_names, many_names, other_machine,
truncated (cut inside its section), sections_96, sections_97 and
many_sections (65535).
"""

import json
import os
import struct
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from binary_formats import ELF_FIELDS  # noqa: E402  (the test tools' readers)


def _routine_names():
    """The names of the routine table, src/routines.json (the standard
    library alone: no NumPy, no library loaded)."""
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "src",
                        "routines.json")
    with open(path, encoding="utf-8") as table:
        return tuple(routine["name"] for routine in json.load(table)["routines"])


ROUTINES = _routine_names()
# Many symbols, each named by one long string that starts with a routine's
# name: a reader that copies names needs symbols x length bytes.
HUGE_SYMBOLS = 55000
HUGE_NAME = b"KT38IF_PUMOLWTS" + b"X" * (5 << 18)
# The most table entries a check looks at, and one more.
MOST = 1 << 16
MANY = MOST + 1


def note(owner, kind, description, descsz=None):
    owner = owner + b"\0"
    pad = lambda data: data + b"\0" * (-len(data) % 4)
    size = len(description) if descsz is None else descsz
    return struct.pack("<III", len(owner), size, kind) + pad(owner) + pad(description)


def elf_many_symbol_tables(machine):
    """The most section headers, each a full dynamic symbol table, all the
    same one: each symbol names a string 1 MiB away from it."""
    sections = 0xFFFF
    strings_at, symbols_at = 64, 1 << 20
    sections_at = symbols_at + MOST * 24
    header = b"\x7fELF\x02\x01\x01" + b"\0" * 9 + struct.pack(
        "<HHIQQQIHHHHHH", 3, machine, 1, 0, 0, sections_at, 0, 64, 56, 0, 64, sections, 0)
    body = bytearray(header + b"KT38IF_PUGVISX\0")
    body += b"\0" * (symbols_at - len(body))
    body += struct.pack("<IBBHQQ", 0, 0x12, 0, 1, 0, 0) * MOST
    section = lambda kind, offset, size, link, entry: struct.pack(
        "<IIQQQQIIQQ", 0, kind, 2, 0, offset, size, link, 0, 8, entry)
    symbols = section(11, symbols_at, MOST * 24, 1, 24)
    body += symbols + section(3, strings_at, 16, 0, 0) + symbols * (sections - 2)
    return bytes(body)


def elf_many_note_segments(machine):
    """The good file with the most program headers, each a note segment of
    the most empty notes, all the same ones, and none of them its version."""
    body = bytearray(elf("good", machine))
    notes_at = len(body)
    body += struct.pack("<III", 0, 0, 0) * MOST
    segments = 0xFFFF
    for name, value in (("e_phoff", len(body)), ("e_phnum", segments)):
        offset, code = ELF_FIELDS[name]
        struct.pack_into("<" + code, body, offset, value)
    body += struct.pack("<IIQQQQQQ", 4, 4, notes_at, 0, 0, 12 * MOST, 12 * MOST, 4) * segments
    return bytes(body)


def elf(variant, machine):
    if variant == "many_symbol_tables":
        return elf_many_symbol_tables(machine)
    if variant == "many_note_segments":
        return elf_many_note_segments(machine)
    version = {"version_32": "1" * 32, "version_33": "1" * 33,
               "version_plus": "1.3.0+deb12u1"}.get(variant, "1.3.0")
    notes = note(b"kt38if", 1, version.encode() + b"\0",
                 descsz=0x10000 if variant == "descsz_past_end" else None)
    if variant == "other_note_type":
        notes = note(b"kt38if", 2, b"9.9.9\0") + notes
    # A second note segment after the first: one note of another owner.
    other_notes = note(b"GNU", 1, b"\0" * 4) if variant == "version_not_last" else b""
    bind = 0 if variant == "local" else 1        # STB_LOCAL, STB_GLOBAL
    strings = b"\0"
    symbols = b"\0" * 24
    if variant in ("huge_names", "many_symbols"):
        strings += (HUGE_NAME if variant == "huge_names" else b"x") + b"\0"
        count = HUGE_SYMBOLS if variant == "huge_names" else MANY - 1    # and the null one
        symbols += struct.pack("<IBBHQQ", 1, 0x12, 0, 1, 0, 0) * count
    else:
        for name in ROUTINES:
            kind = 1 if variant == "object" and name == "KT38IF_PUGENTHM" else 2  # OBJECT, FUNC
            section = 0 if variant == "undefined" and name == "KT38IF_PUGVISC" else 1
            symbols += struct.pack("<IBBHQQ", len(strings), (bind << 4) | kind, 0, section, 0, 0)
            strings += name.encode() + b"\0"
    extra = {"version_not_last": 1, "dynamic_inside": 1, "dynamic_outside": 1,
             "dynamic_twice": 2}.get(variant, 0)
    headers_end = 64 + (2 + extra) * 56
    note_at = headers_end
    strings_at = note_at + len(notes) + len(other_notes)
    symbols_at = strings_at + len(strings) + (-(strings_at + len(strings)) % 8)
    sections_at = symbols_at + len(symbols)
    end = sections_at + 3 * 64
    ident = b"\x7fELF" + bytes([1 if variant == "class_32" else 2,
                                2 if variant == "big_endian" else 1, 1]) + b"\0" * 9
    if variant == "other_machine":
        machine = 0x28 if machine != 0x28 else 0x3E    # EM_ARM, else EM_X86_64
    program_headers_at = end - 8 if variant == "headers_past_end" else 64
    header = ident + struct.pack("<HHIQQQIHHHHHH", 3, machine, 1, 0, program_headers_at,
                                 sections_at, 0, 64, 56, 2 + extra, 64, 3, 0)
    note_offset, note_size = note_at, len(notes)
    if variant == "note_wraps":
        note_offset, note_size = (1 << 64) - 16, 32
    elif variant == "note_past_end":
        note_offset, note_size = end - 8, 64
    segments = struct.pack("<IIQQQQQQ", 1, 4, 0, 0, 0, end, end, 0x1000)   # PT_LOAD
    segments += struct.pack("<IIQQQQQQ", 4, 4, note_offset, 0, 0, note_size, note_size, 4)
    if variant == "version_not_last":
        at = note_at + len(notes)
        segments += struct.pack("<IIQQQQQQ", 4, 4, at, at, 0, len(other_notes), len(other_notes), 4)
    elif variant.startswith("dynamic_"):
        # The dynamic segment over the section headers' 64 bytes of zeros,
        # or, outside, where no loadable segment reaches.
        address = sections_at if variant != "dynamic_outside" else end + 0x1000
        segments += struct.pack("<IIQQQQQQ", 2, 6, sections_at, address, 0, 64, 64, 8) * extra
    body = bytearray(header + segments)
    body += notes + other_notes
    body += strings
    body += b"\0" * (symbols_at - len(body))
    body += symbols
    body += b"\0" * 64                                                     # SHT_NULL
    body += struct.pack("<IIQQQQIIQQ", 0, 11, 2, 0, symbols_at, len(symbols), 2, 1, 8, 24)
    body += struct.pack("<IIQQQQIIQQ", 0, 3, 2, 0, strings_at, len(strings), 0, 0, 1, 0)
    assert len(body) == end
    if variant.startswith("size_"):
        body += b"\0" * ((64 << 20) + (variant == "size_past_64_mib") - len(body))
    return bytes(body)


def pe_many_sections(machine, sections):
    """`sections` section headers, all empty but the last, which holds the
    most export names, each none of the routines."""
    optional_size = 240
    table_at = 64 + 4 + 20 + optional_size
    raw_at = (table_at + sections * 40 + 0x1FF) & ~0x1FF
    base = 0x1000
    names_at = base + 40
    name_at = names_at + 4 * MOST
    content = struct.pack("<IIHHIIIIIII", 0, 0, 0, 0, name_at, 1, MOST, MOST, 0, names_at, 0)
    content += struct.pack("<I", name_at) * MOST + b"KT38IF_PUGVISX\0"
    content += b"\0" * (-len(content) % 0x200)
    optional = struct.pack("<H", 0x20B) + b"\0" * 30 + struct.pack("<II", 0x1000, 0x200)
    optional += b"\0" * 16 + struct.pack("<II", base + len(content) + 0x1000, raw_at)
    optional += b"\0" * 44 + struct.pack("<I", 16) + struct.pack("<II", base, 40)
    optional += b"\0" * (optional_size - len(optional))
    file_header = struct.pack("<HHIIIHH", machine, sections, 0, 0, 0, optional_size, 0x2022)
    headers = b"MZ" + b"\0" * 58 + struct.pack("<I", 64) + b"PE\0\0" + file_header + optional
    headers += b"\0" * 40 * (sections - 1)
    headers += struct.pack("<8sIIIIIIHHI", b".edata", len(content), base, len(content), raw_at,
                           0, 0, 0, 0, 0x40000040)
    return headers + b"\0" * (raw_at - len(headers)) + content


def pe(variant, machine):
    sections = {"many_sections": 0xFFFF, "sections_96": 96, "sections_97": 97}.get(variant)
    if sections:
        return pe_many_sections(machine, sections)
    if variant == "other_machine":
        machine = 0x14C                                   # i386
    base = 0x1000          # the one section's address, at file offset 0x200
    data = bytearray()

    def put(blob, align=4):
        data.extend(b"\0" * (-len(data) % align))
        at = base + len(data)
        data.extend(blob)
        return at

    # Export directory, its name table and the names.
    names = [HUGE_NAME] if variant in ("huge_names", "many_names") else [
        n.encode() for n in ROUTINES]
    count = {"huge_names": HUGE_SYMBOLS, "many_names": MANY}.get(variant, len(names))
    directory_at = put(b"\0" * 40)
    name_addresses = [put(name + b"\0", 1) for name in names]
    if len(name_addresses) < count:
        name_addresses *= count
    table_at = put(struct.pack(f"<{count}I", *name_addresses))
    ordinals_at = put(struct.pack(f"<{count}H", *([0] * count)))
    functions_at = put(struct.pack("<I", base))
    export = struct.pack("<IIHHIIIIIII", 0, 0, 0, 0, 0, 1, 1, count, functions_at, table_at,
                         ordinals_at)
    data[directory_at - base:directory_at - base + 40] = export
    exports_size = len(data) - (directory_at - base)
    # Resources: type 16 (RT_VERSION) > name 1 > language 0 > data.
    resources_at = put(b"\0" * (3 * 24 + 16), 8)
    fixed = struct.pack("<13I", 0xFEEF04BD, 0x10000, (1 << 16) | 2, (3 << 16) | 4,
                        (1 << 16) | 2, (3 << 16) | 4, 0x3F, 0, 4, 2, 0, 0, 0)
    key = "VS_VERSION_INFO\0".encode("utf-16-le")
    info = struct.pack("<HHH", 0, len(fixed), 0) + key
    info += b"\0" * (-len(info) % 4) + fixed
    info = struct.pack("<H", len(info)) + info[2:]
    info_at = put(info)
    directory = b""
    for level in range(3):
        entry_id = 16 if level == 0 else (1 if level == 1 else 0)
        child = (level + 1) * 24 if level < 2 else 3 * 24
        flag = 0x80000000 if level < 2 else 0
        directory += struct.pack("<IIHHHH", 0, 0, 0, 0, 0, 1) + struct.pack("<II", entry_id,
                                                                           child | flag)
    directory += struct.pack("<IIII", info_at, len(info), 0, 0)
    data[resources_at - base:resources_at - base + len(directory)] = directory
    raw = bytes(data) + b"\0" * (-len(data) % 0x200)

    directories = [(0, 0)] * 16
    directories[0] = (directory_at, exports_size)
    directories[2] = (resources_at, len(directory) + len(info))
    optional = struct.pack("<HBBIIIII", 0x20B, 0, 0, len(raw), 0, 0, 0, base)
    optional += struct.pack("<QIIHHHHHHIIIIHHQQQQII", 0x180000000, 0x1000, 0x200, 6, 0, 0, 0, 6,
                            0, 0, base + len(raw) + 0x1000, 0x200, 0, 3, 0x160, 0x100000,
                            0x1000, 0x100000, 0x1000, 0, 16)
    optional += b"".join(struct.pack("<II", *entry) for entry in directories)
    file_header = struct.pack("<HHIIIHH", machine, 1, 0, 0, 0, len(optional), 0x2022)
    section = struct.pack("<8sIIIIIIHHI", b".rdata", len(data), base, len(raw), 0x200, 0, 0, 0, 0,
                          0x40000040)
    dos = b"MZ" + b"\0" * 58 + struct.pack("<I", 64)
    headers = dos + b"PE\0\0" + file_header + optional + section
    whole = headers + b"\0" * (0x200 - len(headers)) + raw
    return whole[:0x200 + 16] if variant == "truncated" else whole


def main():
    if len(sys.argv) != 5 or sys.argv[1] not in ("elf", "pe"):
        sys.exit(__doc__)
    kind, variant, machine, out = sys.argv[1], sys.argv[2], int(sys.argv[3], 0), sys.argv[4]
    with open(out, "wb") as file:
        file.write(elf(variant, machine) if kind == "elf" else pe(variant, machine))


if __name__ == "__main__":
    main()
