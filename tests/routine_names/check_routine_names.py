#!/usr/bin/env python3
"""The files that must spell the routines' names by hand, against the
routine table (src/routines.json), from which the build writes the export
list, the C++ list, the Python package's routines and the Fortran module.
The header must declare each routine of the table, and no other, with its
kind's signature; every other file must name exactly the table's routines,
each once (but the Fortran host, which calls the viscosity twice on
purpose).  One line per difference, naming the file; exit status 1 when
there is any.

    check_routine_names.py SOURCE_DIR
"""

import json
import os
import re
import sys

NAME = r"KT38IF_PU[A-Z0-9_]*"


def read(source_dir, path):
    with open(os.path.join(source_dir, path), encoding="utf-8") as file:
        return file.read()


def routine_table(source_dir):
    """[(name, kind)] of the routine table, in its order."""
    table = json.loads(read(source_dir, "src/routines.json"))
    return [(routine["name"], routine["kind"]) for routine in table["routines"]]


def header_kinds(source_dir):
    """[(name, kind)] of the header's declarations, the kind read from the
    parameter list."""
    text = read(source_dir, "include/kt38if.h")
    declared = []
    for name, parameters in re.findall(r"KT38IF_API void (" + NAME + r")\(([^)]*)\)", text):
        words = parameters.split()
        if parameters.startswith("const void* unused1"):
            kind = "molecular_weights"
        elif "int64_t* iflag" in " ".join(words):
            kind = "mean_molecular_weight"
        elif "const int64_t* ivptr" in " ".join(words):
            kind = "mixture"
        else:
            kind = "unknown"
        declared.append((name, kind))
    return declared


def spelled(pattern, flags=0, upper=False):
    """A reader of the names a file spells: the first group of each match of
    pattern."""
    def names(source_dir, path):
        found = re.findall(pattern, read(source_dir, path), flags)
        return [name.upper() for name in found] if upper else found
    return names


# The files that spell the names, each with how to find them in it.
SPELLED = [
    ("debian/libkt38if1.symbols", spelled(r"^ (" + NAME + r")@Base", re.M)),
    ("tests/abi/kt38if.abi", spelled(r"<elf-symbol name='(" + NAME + ")'")),
    ("tests/windows/msvc_host/msvc_host.c", spelled(r"^\s*(" + NAME + r")\(", re.M)),
    # The Fortran host calls the viscosity twice on purpose.
    ("tests/fortran/fortran_host.f90",
     spelled(r"^\s*call (kt38if_pu\w+)\(", re.M, upper=True)),
]


def differences(source_dir):
    """One line for each way a file disagrees with the routine table."""
    wanted = routine_table(source_dir)
    names = [name for name, _ in wanted]
    if not wanted:
        return ["src/routines.json: no routines"]
    found = []
    header = header_kinds(source_dir)
    for name, kind in sorted(set(header) - set(wanted)):
        found.append(f"include/kt38if.h: declares {name} with the {kind} signature, "
                     "not a row of the table")
    for name, kind in sorted(set(wanted) - set(header)):
        found.append(f"include/kt38if.h: declares no {name} with the {kind} signature")
    declared = [name for name, _ in header]
    twice = sorted({name for name in declared if declared.count(name) > 1})
    if twice:
        found.append(f"include/kt38if.h: declares {', '.join(twice)} more than once")
    for path, names_in in SPELLED:
        got = names_in(source_dir, path)
        missing = sorted(set(names) - set(got))
        extra = sorted(set(got) - set(names))
        repeated = sorted({name for name in got if got.count(name) > 1})
        if path == "tests/fortran/fortran_host.f90":
            repeated = []
        for what, which in (("lacks", missing), ("has, not in the table,", extra),
                            ("repeats", repeated)):
            if which:
                found.append(f"{path}: {what} {', '.join(which)}")
    return found


def main():
    if len(sys.argv) != 2:
        print("usage: check_routine_names.py SOURCE_DIR", file=sys.stderr)
        return 2
    found = differences(sys.argv[1])
    for line in found:
        print(line, file=sys.stderr)
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
