#!/usr/bin/env python3
"""Writes altered copies of a DLL for the export-table check to refuse:
OUT_DIR/ordinal_base_0.dll, whose table starts at ordinal 0,
OUT_DIR/empty_slot.dll, whose first slot holds no address, and
OUT_DIR/extra_slot.dll, whose table claims a slot more than it has names.
    altered_exports.py DLL OUT_DIR
"""

import struct
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "support"))
from binary_formats import EXPORT_FIELDS, Pe  # noqa: E402  (the test tools' readers)


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    data = Path(sys.argv[1]).read_bytes()
    out = Path(sys.argv[2])
    out.mkdir(parents=True, exist_ok=True)
    dll = Pe(data)
    directory = dll.export_directory()

    base_0 = bytearray(data)
    struct.pack_into("<I", base_0, directory + EXPORT_FIELDS["ordinal_base"], 0)
    (out / "ordinal_base_0.dll").write_bytes(base_0)

    empty = bytearray(data)
    struct.pack_into("<I", empty, dll.offset_of(dll.export_field("functions")), 0)
    (out / "empty_slot.dll").write_bytes(empty)

    extra = bytearray(data)
    struct.pack_into("<I", extra, directory + EXPORT_FIELDS["function_count"],
                     dll.export_field("function_count") + 1)
    (out / "extra_slot.dll").write_bytes(extra)


if __name__ == "__main__":
    main()
