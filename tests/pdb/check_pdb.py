#!/usr/bin/env python3
"""Checks that PDB is the debug information of DLL, as Visual Studio's
debugger matches them: the DLL's debug directory names the PDB by its file
name, with the PDB's own GUID and age; and that the PDB holds each routine
of EXPORTS as a procedure with a line table that starts at its first
instruction, so that stepping into it shows its source lines, from a file
it names under C:\kt38if\src (where the README tells developers to put the
source tree, and the same whatever folder the DLL was built in); and that
the PDB names none of the FOLDERs (the build machine's source and build
folders), in the compile lines it records or anywhere else.
    check_pdb.py DLL PDB EXPORTS READOBJ PDBUTIL [FOLDER...]
"""

import re
import subprocess
import sys
import uuid
from pathlib import Path


def run(*command):
    return subprocess.run(command, capture_output=True, text=True, check=True).stdout


def main():
    if len(sys.argv) < 6:
        sys.exit(__doc__)
    dll, pdb, exports_file, readobj, pdbutil = sys.argv[1:6]
    problems = []
    pdb_bytes = Path(pdb).read_bytes()
    for folder in sys.argv[6:]:
        for spelling in {folder, folder.replace("/", "\\")}:
            if spelling.encode() in pdb_bytes:
                problems.append(f"names the build machine's folder {spelling}")

    directory = run(readobj, "--coff-debug-directory", dll)
    named = re.search(r"PDBGUID: \(([0-9A-F ]+)\)\n\s*PDBAge: (\d+)\n\s*PDBFileName: (.*)\n",
                      directory)
    summary = run(pdbutil, "dump", "--summary", pdb)
    pdb_guid = re.search(r"GUID: \{([0-9A-F-]+)\}", summary)
    pdb_age = re.search(r"Age: (\d+)", summary)
    if not named or not pdb_guid or not pdb_age:
        sys.exit(f"check_pdb.py: no CodeView entry in {dll} or no GUID in {pdb}")
    # The debug directory holds the GUID in its in-memory (mixed-endian) form.
    dll_guid = str(uuid.UUID(bytes_le=bytes.fromhex(named.group(1)))).upper()
    if dll_guid != pdb_guid.group(1):
        problems.append(f"GUID {dll_guid} in the DLL, {pdb_guid.group(1)} in the PDB")
    if named.group(2) != pdb_age.group(1):
        problems.append(f"age {named.group(2)} in the DLL, {pdb_age.group(1)} in the PDB")
    if named.group(3) != Path(pdb).name:
        problems.append(f"the DLL names {named.group(3)}, not {Path(pdb).name}")

    symbols = run(pdbutil, "dump", "--symbols", pdb)
    procedures = dict(re.findall(r"S_GPROC32 \[size = \d+\] `([^`]+)`\n.*?addr = (\d+:\d+)",
                                 symbols, re.S))
    # The lines dump lists each source file, unindented, above its blocks.
    blocks = {}
    source = None
    for line in run(pdbutil, "dump", "--l", pdb).splitlines():
        file_line = re.match(r"(\S.*) \((?:MD5|SHA1|SHA256|None)", line)
        if file_line:
            source = file_line.group(1)
        block = re.match(r"\s+([0-9A-F]{4}):([0-9A-F]{8})-[0-9A-F]{8}, line/addr entries = [1-9]",
                         line)
        if block:
            blocks[f"{int(block.group(1), 16)}:{int(block.group(2), 16)}"] = source
    routines = [line.strip() for line in Path(exports_file).read_text().splitlines()
                if re.match(r"^[A-Z]", line)]
    for routine in routines:
        if routine not in procedures:
            problems.append(f"{routine} is no procedure of the PDB")
            continue
        section, offset = procedures[routine].split(":")
        key = f"{int(section)}:{int(offset)}"
        if key not in blocks:
            problems.append(f"{routine} has no line table at {procedures[routine]}")
        elif not blocks[key] or not blocks[key].startswith("C:\\kt38if\\src\\"):
            problems.append(f"{routine}'s lines are in {blocks[key]}, not under C:\\kt38if\\src")
    if problems:
        sys.exit(f"check_pdb.py: {pdb} for {dll}:\n  " + "\n  ".join(problems))
    print(f"{Path(pdb).name}: GUID {dll_guid} age {named.group(2)} as {Path(dll).name} names it; "
          f"line tables for {', '.join(routines)}")


if __name__ == "__main__":
    main()
