#!/usr/bin/env python3
"""Writes altered copies of a DLL for the export-table check to refuse:
OUT_DIR/ordinal_base_0.dll, whose table starts at ordinal 0,
OUT_DIR/empty_slot.dll, whose first slot holds no address, and
OUT_DIR/extra_slot.dll, whose table claims a slot more than it has names, and
OUT_DIR/odd_ordinals.dll, whose ordinal table starts a byte later, at an
odd address, its entries moved with it.
    altered_exports.py DLL OUT_DIR
"""

import struct
import sys
from pathlib import Path


def export_directory(data):
    """The file offset of the export directory, through the section table."""
    pe = struct.unpack_from("<I", data, 0x3C)[0]
    sections, optional_size = struct.unpack_from("<H", data, pe + 6)[0], struct.unpack_from(
        "<H", data, pe + 20)[0]
    optional = pe + 24
    rva = struct.unpack_from("<I", data, optional + 112)[0]
    for i in range(sections):
        header = optional + optional_size + 40 * i
        size, address, _, raw = struct.unpack_from("<IIII", data, header + 8)
        if address <= rva < address + size:
            return rva - address + raw, address, raw
    sys.exit(f"altered_exports.py: no section holds the export directory of {sys.argv[1]}")


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    data = Path(sys.argv[1]).read_bytes()
    out = Path(sys.argv[2])
    out.mkdir(parents=True, exist_ok=True)
    directory, section_rva, section_raw = export_directory(data)

    base_0 = bytearray(data)
    struct.pack_into("<I", base_0, directory + 16, 0)
    (out / "ordinal_base_0.dll").write_bytes(base_0)

    empty = bytearray(data)
    functions = struct.unpack_from("<I", data, directory + 28)[0]
    struct.pack_into("<I", empty, functions - section_rva + section_raw, 0)
    (out / "empty_slot.dll").write_bytes(empty)

    extra = bytearray(data)
    slots = struct.unpack_from("<I", data, directory + 20)[0]
    struct.pack_into("<I", extra, directory + 20, slots + 1)
    (out / "extra_slot.dll").write_bytes(extra)

    odd = bytearray(data)
    names = struct.unpack_from("<I", data, directory + 24)[0]
    ordinals = struct.unpack_from("<I", data, directory + 36)[0]
    at = ordinals - section_rva + section_raw
    odd[at + 1:at + 1 + 2 * names] = data[at:at + 2 * names]
    struct.pack_into("<I", odd, directory + 36, ordinals + 1)
    (out / "odd_ordinals.dll").write_bytes(odd)


if __name__ == "__main__":
    main()
