#!/usr/bin/env python3
"""The files that must spell the routines' names by hand, against the two
routine tables: the C++ one (tools/loader/routine_list.h, which the
loader's routine_table.h is made from) and the Python
one (ROUTINES in interfaces/python/kt38if/_loading.py).  The two tables must
list the same names of the same kinds in the same order; the header must
declare each name with its kind's signature; every other file must name
exactly the tables' routines.  One line per difference, naming the file;
exit status 1 when there is any.

    check_routine_names.py SOURCE_DIR
"""

import ast
import os
import re
import sys

# The header's three signatures by the kind names of the tables.
KINDS = {
    "kMolecularWeights": "molecular_weights",
    "kMeanMolecularWeight": "mean_molecular_weight",
    "kMixture": "mixture",
}
# The kinds of the C++ list by their pointer type.
MEMBER_KINDS = {
    "kt38if_pumolwts_fn": "molecular_weights",
    "kt38if_puavmolw_fn": "mean_molecular_weight",
    "kt38if_mixture_fn": "mixture",
}
NAME = r"KT38IF_PU[A-Z0-9_]*"


def read(source_dir, path):
    with open(os.path.join(source_dir, path), encoding="utf-8") as file:
        return file.read()


def cpp_table(source_dir):
    """[(name, kind)] of the routine list the C++ table is made from, each
    kind from its pointer type."""
    text = read(source_dir, "tools/loader/routine_list.h")
    return [(name, MEMBER_KINDS.get(kind, "unknown type " + kind)) for name, _member, kind in
            re.findall(r"^\s*X\((\w+), (\w+), (\w+)\)", text, re.M)]


def python_table(source_dir):
    """[(name, kind)] of the package's ROUTINES (name, kind, method)."""
    tree = ast.parse(read(source_dir, "interfaces/python/kt38if/_loading.py"))
    for node in tree.body:
        if isinstance(node, ast.Assign) and [t.id for t in node.targets] == ["ROUTINES"]:
            return [tuple(routine[:2]) for routine in ast.literal_eval(node.value)]
    return []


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


def exports_names(source_dir):
    return [line.strip() for line in read(source_dir, "src/kt38if.exports").splitlines()
            if line.strip() and not line.startswith("#")]


def spelled(pattern, flags=0, upper=False):
    """A reader of the names a file spells: the first group of each match of
    pattern."""
    def names(source_dir, path):
        found = re.findall(pattern, read(source_dir, path), flags)
        return [name.upper() for name in found] if upper else found
    return names


# The files that spell the names, each with how to find them in it.
SPELLED = [
    ("src/kt38if.exports", lambda d, path: exports_names(d)),
    ("interfaces/fortran/kt38if.f90", spelled(r"bind\(C, name='(" + NAME + r")'\)")),
    ("debian/libkt38if1.symbols", spelled(r"^ (" + NAME + r")@Base", re.M)),
    ("tests/abi/kt38if.abi", spelled(r"<elf-symbol name='(" + NAME + ")'")),
    ("tests/windows/msvc_host/msvc_host.c", spelled(r"^\s*(" + NAME + r")\(", re.M)),
    # The Fortran host calls the viscosity twice on purpose.
    ("tests/fortran/fortran_host.f90",
     spelled(r"^\s*call (kt38if_pu\w+)\(", re.M, upper=True)),
]


def first_difference(got, wanted):
    """The first row where two tables differ, as text."""
    for row, (a, b) in enumerate(zip(got, wanted), start=1):
        if a != b:
            return f"row {row} is {a}, the C++ table's {b}"
    if len(got) < len(wanted):
        return f"lacks {wanted[len(got)]}"
    return f"has {got[len(wanted)]} past the C++ table's end"


def differences(source_dir):
    """One line for each way a file disagrees with the C++ table."""
    wanted = cpp_table(source_dir)
    names = [name for name, _ in wanted]
    found = []
    if not wanted:
        return ["tools/loader/routine_list.h: no routines found in KT38IF_ROUTINES"]
    python = python_table(source_dir)
    if python != wanted:
        found.append("interfaces/python/kt38if/_loading.py: ROUTINES "
                     + first_difference(python, wanted))
    header = header_kinds(source_dir)
    for name, kind in sorted(set(header) - set(wanted)):
        found.append(f"include/kt38if.h: declares {name} with the {kind} signature, "
                     "not a row of the table")
    for name, kind in sorted(set(wanted) - set(header)):
        found.append(f"include/kt38if.h: declares no {name} with the {kind} signature")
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
