#!/usr/bin/env python3
"""Checks that a DLL's export table names exactly the functions its import
library does.  The build writes the array loop's table itself, from the
names it reads in the loop's header; the linker writes the import library
from the functions the compiler marked for export, so the two lists come
from the sources by different roads.
    check_export_names.py DLL IMPORT_LIBRARY NM
"""

import re
import subprocess
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "support"))
from binary_formats import Pe  # noqa: E402  (the test tools' readers)


def table_names(data):
    dll = Pe(data)
    names = []
    for i in range(dll.export_field("name_count")):
        at = dll.offset_of(dll.export_field("names") + 4 * i)
        start = dll.offset_of(int.from_bytes(data[at:at + 4], "little"))
        names.append(data[start:data.index(b"\0", start)].decode("ascii"))
    return sorted(names)


def main():
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    dll, library, nm = sys.argv[1:]
    listed = subprocess.run([nm, library], capture_output=True, text=True, check=True).stdout
    expected = sorted(set(re.findall(r" T (?!__imp_|\.)(\S+)$", listed, re.M)))
    found = table_names(Path(dll).read_bytes())
    if found != expected:
        sys.exit(f"{Path(dll).name} exports {found}, its import library {expected}")
    print(f"{Path(dll).name}: exports the {len(found)} functions of its import library")


if __name__ == "__main__":
    main()
