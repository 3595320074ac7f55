#!/usr/bin/env python3
"""The array loop's machine code, as the vector paths need it:

- no fused multiply-add anywhere (it rounds once where the routines round
  twice);
- on x86-64, VEX-encoded instructions (v...) and 256-bit registers only in
  the AVX2 and AVX-512 kernels, and 512-bit and mask registers only in the
  AVX-512 kernel, so that nothing built for a wider instruction set runs on
  a path that lacks it: a function the linker kept from another kernel's
  file, or a target flag on the wrong file, would show here.

usage: check_kernel_code.py OBJDUMP LIBRARY
Prints one line per fault and exits 1, or prints what it checked."""

import re
import subprocess
import sys

FUSED = re.compile(r"\s(v?fn?m(add|sub)\w*|fml[as]|fn?m(add|sub))\s")
AVX = ("avx2_kernel", "avx512_kernel")
WIDE = {"VEX-encoded instructions": (re.compile(r"\tv(?!err|erw)[a-z0-9]+\s"), AVX),
        "ymm": (re.compile(r"%ymm"), AVX),
        "zmm": (re.compile(r"%zmm"), ("avx512_kernel",)),
        "mask registers": (re.compile(r"%k[0-7]\b"), ("avx512_kernel",))}


def main():
    objdump, library = sys.argv[1:3]
    listing = subprocess.run([objdump, "-d", "--no-show-raw-insn", library], check=True,
                             capture_output=True, text=True).stdout
    faults = []
    function = "?"
    functions = set()
    for line in listing.splitlines():
        header = re.match(r"^[0-9a-f]+ <(.*)>:$", line)
        if header:
            function = header.group(1)
            functions.add(function)
            continue
        if FUSED.search(line + " "):
            faults.append(f"{function}: a fused multiply-add: {line.strip()}")
        for what, (pattern, allowed) in WIDE.items():
            if pattern.search(line) and not any(name in function for name in allowed):
                faults.append(f"{function}: {what} outside {' and '.join(allowed)}: "
                              f"{line.strip()}")
    kernels = [name for name in functions if "_kernel" in name]
    if not kernels:
        faults.append(f"{library}: no kernel function found (are its symbols stripped?)")
    for fault in faults[:20]:
        print(fault)
    if faults:
        return 1
    print(f"{len(functions)} functions checked, kernels: {len(kernels)}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
