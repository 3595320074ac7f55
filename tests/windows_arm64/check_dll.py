#!/usr/bin/env python3
"""Checks an ARM64 Windows DLL by reading its file: its exports are exactly
the names of EXPORTS (undecorated), its export table holds them alone from
ordinal 1 with no empty slot, its address, name and ordinal tables each
start on 4 bytes, it imports nothing, it holds only code,
constant, debug-directory, unwind, resource and relocation sections, it has
DYNAMIC_BASE, NX_COMPAT and HIGH_ENTROPY_VA, the version resource says what
the file is (when VERSION is given), every function of its PDB has unwind
data in .pdata, no code calls a stack probe (__chkstk) and no instruction
writes x18, which Windows keeps for the thread's own block.
    check_dll.py DLL PDB EXPORTS|- VERSION|- READOBJ OBJDUMP PDBUTIL
"""

import re
import subprocess
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "support"))
from binary_formats import Pe  # noqa: E402  (the test tools' readers)


def run(*command):
    return subprocess.run(command, capture_output=True, text=True, check=True).stdout


def functions_of(pdbutil, pdb):
    """(name, RVA) of every procedure in the PDB, from its section map."""
    sections = {}
    headers = run(pdbutil, "dump", "--section-headers", str(pdb))
    for number, address in re.findall(r"SECTION HEADER #(\d+).*?\n\s*([0-9A-F]+) virtual address",
                                      headers, re.S):
        sections[int(number)] = int(address, 16)
    procedures = []
    symbols = run(pdbutil, "dump", "--symbols", str(pdb))
    for name, section, offset in re.findall(
            r"S_[GL]PROC32(?:_ID)? \[size = \d+\] `([^`]+)`\n.*?addr = (\d+):(\d+)", symbols, re.S):
        procedures.append((name, sections[int(section)] + int(offset)))
    return procedures


# Instructions that write their first operand (every one but stores,
# compares, tests, branches and hints); the load pairs write the second too.
NOT_WRITING = re.compile(r"^(st|cmp|cmn|tst|fcmp|fccmp|ccmp|ccmn|b\b|b\.|bl\b|br\b|blr\b|ret|"
                         r"cbz|cbnz|tbz|tbnz|prfm|nop|hint|dmb|dsb|isb|brk|hvc|svc|msr)")
PAIR_LOADS = re.compile(r"^ld(n?p|psw|axp|xp)")


def code_problems(objdump, dll):
    problems = []
    for line in run(objdump, "-d", "--no-show-raw-insn", str(dll)).splitlines():
        match = re.match(r"\s*([0-9a-f]+):\s+(\S+)\s*(.*)$", line)
        if not match:
            continue
        address, mnemonic, operands = match.groups()
        registers = [operand.strip() for operand in operands.split(",")]
        written = [] if NOT_WRITING.match(mnemonic) else registers[:1]
        if PAIR_LOADS.match(mnemonic):
            written = registers[:2]
        # A base register with write-back: [x18, #8]! or [x18], #8.
        if re.search(r"\[x18(, [^]]*)?\]!", operands) or re.search(r"\[x18\], ", operands):
            written.append("x18")
        if any(register in ("x18", "w18") for register in written):
            problems.append(f"{address}: {mnemonic} {operands} writes x18")
        # The stack probe's call sequence scales x15 and subtracts it from sp.
        if "__chkstk" in operands or (mnemonic == "sub" and operands.startswith("sp, sp, x15")):
            problems.append(f"{address}: {mnemonic} {operands}: a stack probe")
    return problems


def export_table_problems(table):
    """The export address table, as readobj lists it (one entry per slot,
    ordinals from the table's base): its slots are the named exports alone,
    from ordinal 1, with no empty slot."""
    problems = []
    ordinals = [int(ordinal) for ordinal, _, _ in table]
    if ordinals != list(range(1, len(table) + 1)):
        problems.append(f"export ordinals {ordinals}, not 1 to {len(table)}")
    for ordinal, name, rva in table:
        if not name or int(rva, 16) == 0:
            problems.append(f"export slot {ordinal} is empty or has no name")
    return problems


def main():
    if len(sys.argv) != 8:
        sys.exit(__doc__)
    dll, pdb, exports_file, version, readobj, objdump, pdbutil = sys.argv[1:]
    dll, pdb = Path(dll), Path(pdb)
    problems = []
    headers = run(readobj, "--file-headers", "--sections", "--coff-imports", "--coff-exports",
                  "--unwind", str(dll))

    if "Machine: IMAGE_FILE_MACHINE_ARM64 (0xAA64)" not in headers:
        problems.append("not an ARM64 file")
    table = re.findall(r"Export \{\n\s*Ordinal: (\d+)\n\s*Name: (.*)\n\s*RVA: 0x([0-9A-F]+)\n",
                       headers)
    exports = sorted(name for _, name, _ in table if name)
    problems += export_table_problems(table)
    if exports_file != "-":
        expected = sorted(line.strip() for line in Path(exports_file).read_text().splitlines()
                          if re.match(r"^[A-Z]", line))
        if exports != expected:
            problems.append(f"exports {exports}, expected {expected}")
    problems += Pe(dll.read_bytes()).export_tables_off_4_bytes()
    if "Import {" in headers or "DelayImport {" in headers:
        problems.append("imports from other DLLs")
    for section in re.findall(r"Section \{\n\s*Number: \d+\n\s*Name: (\S+)", headers):
        if section not in (".text", ".rdata", ".buildid", ".pdata", ".rsrc", ".reloc"):
            problems.append(f"has a section {section}")
    for flag in ("DYNAMIC_BASE", "NX_COMPAT", "HIGH_ENTROPY_VA"):
        if f"IMAGE_DLL_CHARACTERISTICS_{flag} " not in headers:
            problems.append(f"DllCharacteristics lacks {flag}")

    if version != "-":
        data = dll.read_bytes()
        for text in ("ProductName", "kt38if", "ProductVersion", version, "kt38if.dll",
                     "LegalCopyright", "The kt38if authors"):
            if text.encode("utf-16-le") not in data:
                problems.append(f'version resource lacks "{text}"')

    image_base = int(re.search(r"ImageBase: 0x([0-9A-F]+)", headers).group(1), 16)
    unwound_rvas = {int(start, 16) - image_base
                    for start in re.findall(r"RuntimeFunction \{\n\s*Function: 0x([0-9A-F]+)",
                                            headers)}
    functions = functions_of(pdbutil, pdb)
    if not functions:
        problems.append(f"{pdb.name} lists no functions")
    for name, rva in functions:
        if rva not in unwound_rvas:
            problems.append(f"{name} (RVA 0x{rva:X}) has no unwind data in .pdata")

    problems += code_problems(objdump, dll)
    if problems:
        sys.exit(f"check_dll.py: {dll}:\n  " + "\n  ".join(problems))
    print(f"{dll.name}: exports {exports}, no imports, {len(functions)} functions unwound, "
          "no stack probe, x18 untouched")


if __name__ == "__main__":
    main()
