#!/usr/bin/env python3
"""Writes two altered copies of a DLL whose debug directory then names its
PDB wrongly, for check_pdb.py to refuse: OUT_DIR/age.dll, whose CodeView
entry gives the PDB's age plus one, and OUT_DIR/file_name.dll, whose entry
names the PDB with its first letter changed.
    altered_debug_directory.py DLL OUT_DIR
"""

import struct
import sys
from pathlib import Path


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    data = Path(sys.argv[1]).read_bytes()
    out = Path(sys.argv[2])
    out.mkdir(parents=True, exist_ok=True)
    # The CodeView entry: "RSDS", the GUID (16 bytes), the age, the name.
    entry = data.find(b"RSDS")
    if entry < 0 or data.find(b"RSDS", entry + 1) >= 0:
        sys.exit(f"altered_debug_directory.py: {sys.argv[1]} has not exactly one CodeView entry")
    age_at = entry + 4 + 16

    aged = bytearray(data)
    struct.pack_into("<I", aged, age_at, struct.unpack_from("<I", data, age_at)[0] + 1)
    (out / "age.dll").write_bytes(aged)

    renamed = bytearray(data)
    renamed[age_at + 4] = ord("x") if renamed[age_at + 4] != ord("x") else ord("y")
    (out / "file_name.dll").write_bytes(renamed)


if __name__ == "__main__":
    main()
