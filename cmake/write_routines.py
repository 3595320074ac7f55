#!/usr/bin/env python3
"""Writes what the build makes from the routine table (src/routines.json),
each file only when its text changes:

- the export list, one name a line, from which CMake makes the Windows .def
  file and the Linux version script, and which the export checks read;
- routine_list.h, the C++ list KT38IF_ROUTINES(X) of X(NAME, member,
  pointer type), from which tools/loader/routine_table.h makes the routine
  table, the vector loop's numbers (KT38IF_VECTOR_NAME, KT38IF_VECTOR_ROUTINES,
  KT38IF_VECTOR_KINDS and their count) and what the same-bits checks expect
  (KT38IF_SAME_BITS_DIGEST, KT38IF_SAME_BITS_RESULTS);
- _routines.py, the Python package's ROUTINES, the first line of each
  method's docstring, the Library methods and the module functions, with
  VECTOR_NUMBERS and SAME_BITS_DIGEST, SAME_BITS_RESULTS;
- kt38if.f90, the Fortran module, one bind(C) interface a routine;
- routines.js, the npm package's ROUTINES, from which kt38if.js checks the
  module's exports and makes its raw routines and its methods, each by the
  code of its kind, through the module's array loop where the routine has a
  vector number, and routines.d.ts, their types.

    write_routines.py TABLE EXPORTS HEADER PYTHON FORTRAN JAVASCRIPT TYPES
"""

import json
import sys
import textwrap
from pathlib import Path

# The header's three signatures: the pointer type of each, and the Fortran
# interface and the argument sentence of its comment.
POINTER_TYPES = {
    "molecular_weights": "kt38if_pumolwts_fn",
    "mean_molecular_weight": "kt38if_puavmolw_fn",
    "mixture": "kt38if_mixture_fn",
}
FORTRAN_ARGUMENTS = {
    "molecular_weights": (
        "of species 1..nspec into rprops(ipptr), rprops(ipptr+1), ...",
        "(unused1, unused2, rprops, nspec, unused5, ipptr, unused7)",
        """      type(*), intent(in) :: unused1, unused2, unused5, unused7
      real(c_double), intent(inout) :: rprops(*)
      integer(c_int64_t), intent(in) :: nspec, ipptr"""),
    "mean_molecular_weight": (
        "of the fractions rvars(ixptr..) into rprops(ipptr); iflag is set to 1.",
        "(rvars, nspec, rprops, unused4, ixptr, ipptr, iflag)",
        """      real(c_double), intent(in) :: rvars(*)
      integer(c_int64_t), intent(in) :: nspec, ixptr, ipptr
      real(c_double), intent(inout) :: rprops(*)
      type(*), intent(in) :: unused4
      integer(c_int64_t), intent(out) :: iflag"""),
    "mixture": (
        "of the temperature rvars(ivptr(1)) and the fractions rvars(ivptr(3)..) "
        "into rprops(ipptr).",
        "(rvars, nspec, rprops, unused4, ivptr, ipptr, unused7)",
        """      real(c_double), intent(in) :: rvars(*)
      integer(c_int64_t), intent(in) :: nspec, ivptr(3), ipptr
      real(c_double), intent(inout) :: rprops(*)
      type(*), intent(in) :: unused4, unused7"""),
}
# The Python method of each kind: its parameters, what it returns, and the
# Library code of the kind that it calls with the routine.
PYTHON_METHODS = {
    "molecular_weights": ("", "np.ndarray", "self._molecular_weights(self.{member})", ""),
    "mean_molecular_weight": (
        "x: ArrayLike, *, out: Optional[np.ndarray] = None, workers: int = 1",
        "Union[float, np.ndarray]",
        "self._mean_molecular_weight(self.{member}, x, out, workers)",
        "x, out=out, workers=workers"),
    "mixture": (
        "temperature_k: ArrayLike, x: ArrayLike, *, out: Optional[np.ndarray] = None, "
        "workers: int = 1",
        "Union[float, np.ndarray]",
        "self._mixture(self.{member}, temperature_k, x, out, workers)",
        "temperature_k, x, out=out, workers=workers"),
}
# The JavaScript method of each kind: what it returns, the errors it
# throws and its declarations.
TYPESCRIPT_METHODS = {
    "molecular_weights": ("a Float64Array, one per species.", "",
                          "{method}(): Results;"),
    "mean_molecular_weight": (
        "a number for one pair, else a Float64Array, one per pair.",
        """   * @throws {TypeError} x is not an array of numbers, of pairs or a typed
   *   array of numbers.
   * @throws {RangeError} x is no pair, or a typed array of odd length.
""",
        "{method}<const X extends readonly number[]>(x: PairOf<X>): number;\n"
        "  {method}(x: MoleFractionPairs): Results;"),
    "mixture": (
        "a number for a number T and one pair, else a Float64Array.  T and the "
        "pairs pair up one to one, or one of them is a single value used for "
        "every result.",
        """   * @throws {TypeError} T is not a number or an array of numbers, or x is
   *   not an array of numbers, of pairs or a typed array of numbers.
   * @throws {RangeError} x is no pair or has an odd length, or the counts
   *   of T and of the pairs differ and neither is one.
""",
        "{method}<const X extends readonly number[]>(t: number, x: PairOf<X>): number;\n"
        "  {method}<const X extends readonly number[]>(t: Temperatures, x: PairOf<X>): Results;\n"
        "  {method}(t: number | Temperatures, x: MoleFractionPairs): Results;"),
}
FIELDS = ("name", "kind", "method", "property", "unit", "source")


def fail(message):
    sys.exit(f"write_routines.py: {message}")


def read_table(path):
    """The routines of the table, each checked for the fields it needs."""
    routines = json.loads(Path(path).read_text(encoding="utf-8"))["routines"]
    if not routines:
        fail(f"{path} lists no routine")
    for routine in routines:
        missing = [field for field in FIELDS if not routine.get(field)]
        if missing:
            fail(f"{path}: {routine.get('name', 'a routine')} lacks {', '.join(missing)}")
        if routine["kind"] not in POINTER_TYPES:
            fail(f"{path}: {routine['name']} is of no kind the header has: {routine['kind']}")
        if not routine["name"].startswith("KT38IF_PU") or not routine["name"].isupper():
            fail(f"{path}: {routine['name']} is not a KT38IF_PU... name")
    for field in ("name", "method"):
        values = [routine[field] for routine in routines]
        repeated = sorted({value for value in values if values.count(value) > 1})
        if repeated:
            fail(f"{path}: the {field} {', '.join(repeated)} stands in more than one row")
    numbers = [routine["vector"] for routine in routines if "vector" in routine]
    if any(type(n) is not int for n in numbers) or sorted(numbers) != list(range(len(numbers))):
        fail(f"{path}: the vector numbers {numbers} are not 0, 1, ... each once")
    return routines


def read_same_bits(path):
    """(digest, count of results) of the table's same_bits."""
    same_bits = json.loads(Path(path).read_text(encoding="utf-8")).get("same_bits", {})
    digest, results = same_bits.get("digest", ""), same_bits.get("results")
    if not (isinstance(digest, str) and len(digest) == 18 and digest.startswith("0x")
            and all(c in "0123456789abcdef" for c in digest[2:])):
        fail(f"{path}: same_bits.digest {digest!r} is not 0x and 16 hexadecimal digits")
    if type(results) is not int or results <= 0:
        fail(f"{path}: same_bits.results {results!r} is not a count")
    return int(digest, 16), results


def vectored(routines):
    """The routines the vector loop evaluates, by their numbers there."""
    return sorted((r for r in routines if "vector" in r), key=lambda r: r["vector"])


def member(routine):
    """The member of EntryPoints, and of a Library, that holds the routine."""
    return routine["name"][len("KT38IF_"):].lower()


def summary(routine):
    return f"{routine['property']}, {routine['unit']} ({routine['name']})."


def js_method(routine):
    """The JavaScript method of the routine: the Python one in camelCase."""
    first, *rest = routine["method"].split("_")
    return first + "".join(word.capitalize() for word in rest)


def exports(routines):
    return ("# The library's exports, undecorated, written by the build from\n"
            "# src/routines.json.\n" + "".join(f"{r['name']}\n" for r in routines))


def macro_rows(rows):
    width = max(len(row) for row in rows) + 2
    return "".join(f"  {row.ljust(width)}\\\n" for row in rows[:-1]) + f"  {rows[-1]}\n"


def header(routines, same_bits):
    lines = macro_rows([f"X({r['name']}, {member(r)}, {POINTER_TYPES[r['kind']]})"
                        for r in routines])
    vector = vectored(routines)
    numbers = "".join(f"#define KT38IF_VECTOR_{r['name'][len('KT38IF_'):]} {r['vector']}\n"
                      for r in vector)
    vector_rows = macro_rows([f"X({r['name']}, {member(r)}, {r['vector']})" for r in vector]
                             ) if vector else " /* none */\n"
    in_table_order = [r for r in routines if "vector" in r]
    kind_rows = macro_rows([f"X({member(r)}, {r['vector']}, {r['kind']})" for r in in_table_order]
                           ) if vector else " /* none */\n"
    return f"""// The routines a kt38if library exports, in the header's order: one
// X(NAME, member, pointer type) each, written by the build from
// src/routines.json.  tools/loader/routine_table.h makes the routine table
// and EntryPoints from it.
#ifndef KT38IF_ROUTINE_LIST_H
#define KT38IF_ROUTINE_LIST_H

// NOLINTBEGIN(cppcoreguidelines-macro-usage): a list the preprocessor
// expands into declarations, rows and exported definitions alike.
#define KT38IF_ROUTINES(X) \\
{lines}
// The routines the Python package's vector loop evaluates, by their numbers
// there (the table's "vector"): each one's number, and X(NAME, member,
// number) in that order.
{numbers}#define KT38IF_VECTOR_ROUTINE_COUNT {len(vector)}
#define KT38IF_VECTOR_ROUTINES(X) \\
{vector_rows}
// The same routines in the table's order, as X(member, number, kind): the
// npm package's array loops (interfaces/javascript/array_loop.cpp), whose
// arguments are those of the routine's kind.
#define KT38IF_VECTOR_KINDS(X) \\
{kind_rows}
// What the same-bits checks expect of every routine over their fixed
// states: the digest of the results' bits and the count of results.
#define KT38IF_SAME_BITS_DIGEST UINT64_C({same_bits[0]:#018x})
#define KT38IF_SAME_BITS_RESULTS {same_bits[1]}
// NOLINTEND(cppcoreguidelines-macro-usage)

#endif
"""


def python(routines, same_bits):
    rows = "".join(f"    ({r['name']!r}, {r['kind']!r}, {r['method']!r}),\n" for r in routines)
    summaries = "".join(f"    {r['method']!r}: {summary(r)!r},\n" for r in routines)
    take = "".join(
        f"        self._{member(r)} = "
        f"{'routines' if r['kind'] == 'molecular_weights' else 'addresses'}[{r['name']!r}]\n"
        for r in routines)
    methods, functions = [], []
    for r in routines:
        parameters, returns, call, passed = PYTHON_METHODS[r["kind"]]
        own = f"self, {parameters}" if parameters else "self"
        methods.append(f"    def {r['method']}({own}) -> {returns}:\n"
                       f"        return {call.format(member='_' + member(r))}\n")
        functions.append(f"def {r['method']}({parameters}) -> {returns}:\n"
                         f"    return shared().{r['method']}({passed})\n")
    names = "".join(f"    {r['method']!r},\n" for r in routines)
    return f'''"""The package's routines, written by the build from src/routines.json:
ROUTINES, each routine's exported name, kind of arguments and Library
method, in the header's order; SUMMARIES, the first line of each method's
docstring; Methods, the Library methods, each of which calls its routine
through the code of its kind (Library._molecular_weights,
_mean_molecular_weight and _mixture); and the module functions, which call
the shared Library's."""

from __future__ import annotations

from typing import TYPE_CHECKING, Any, Callable, Optional, Union

import numpy as np

if TYPE_CHECKING:
    from numpy.typing import ArrayLike
else:
    # Only a type checker reads the annotations, and numpy.typing takes
    # longer to import than all the rest of the package.
    ArrayLike = Any

__all__ = [
{names}]

ROUTINES = (
{rows})

SUMMARIES = {{
{summaries}}}

# The vector loop's number of each routine it evaluates (array_loop.h).
VECTOR_NUMBERS = {{
{"".join(f"    {r['name']!r}: {r['vector']},{chr(10)}" for r in vectored(routines))}}}

# What python3 -m kt38if.same_bits expects of every routine over its fixed
# states: the digest of the results' bits and the count of results.
SAME_BITS_DIGEST = {same_bits[0]:#018x}
SAME_BITS_RESULTS = {same_bits[1]}

# The package's shared Library, loaded on first use: set by the package.
shared: Callable[[], Any]


class Methods:
    """The methods of a Library, one a routine."""

    def _take(self, routines: dict, addresses: dict) -> None:
        """Keeps each routine as its kind's code calls it: the ctypes
        function, or the address the array loop calls."""
{take}
{chr(10).join(methods)}

{chr(10).join(functions)}'''


def fortran(routines):
    names = ", ".join(f"kt38if_{member(r)}" for r in routines)
    public = textwrap.fill(f"public :: {names}", 98, initial_indent="  ",
                           subsequent_indent="    ", break_on_hyphens=False).replace(
                               "\n", " &\n")
    interfaces = []
    for r in routines:
        sentence, arguments, declarations = FORTRAN_ARGUMENTS[r["kind"]]
        comment = textwrap.fill(f"{r['property']} [{r['unit']}] {sentence}", 78,
                                initial_indent="    ! ", subsequent_indent="    ! ")
        name = f"kt38if_{member(r)}"
        interfaces.append(f"""{comment}
    subroutine {name}{arguments} &
        bind(C, name='{r['name']}')
      import :: c_double, c_int64_t
{declarations}
    end subroutine {name}
""")
    return f"""! kt38if -- Fortran interface to the gas-mixture property routines, written
! by the build from the routine table.
!
! Every argument is passed by address, as Fortran does anyway; counts,
! positions and the flag are 64-bit integers, reals are 64-bit.  Positions
! count from 1, as Fortran arrays do.  The slots a routine never dereferences
! are assumed-type, so any variable may be passed there.  The full contract
! of each routine is in kt38if.h.
!
!   use kt38if
!   real(c_double)     :: rvars(4) = [300d0, 0d0, 0.79d0, 0.21d0]   ! T, unused, x1, x2
!   real(c_double)     :: rprops(1)
!   integer(c_int64_t) :: nspec = 2, ivptr(3) = [1, 2, 3], ipptr = 1
!   call kt38if_pugvisc(rvars, nspec, rprops, nspec, ivptr, ipptr, nspec)
module kt38if
  use, intrinsic :: iso_c_binding, only: c_double, c_int64_t
  implicit none
  private
  public :: c_double, c_int64_t
{public}

  interface
{chr(10).join(interfaces)}  end interface
end module kt38if
"""


def javascript(routines):
    rows = "".join(
        "  Object.freeze({ " + ", ".join(
            f"{field}: {json.dumps(value)}" for field, value in (
                ("name", r["name"]), ("kind", r["kind"]), ("method", js_method(r)),
                ("property", r["property"]), ("unit", r["unit"]),
                ("arrayLoop", "vector" in r))) + " }),\n"
        for r in routines)
    return f"""// The routines of the module, written by the build from
// src/routines.json, in the header's order: each routine's exported name,
// its kind of arguments (one of the header's three signatures), the method
// of a loaded kt38if that calls it, what it computes, in which unit, and
// whether the module has an array loop for it (a routine with a vector
// number; the package calls any other once per value).
export const ROUTINES = Object.freeze([
{rows}]);
"""


def typescript(routines):
    kinds = " | ".join(json.dumps(kind) for kind in POINTER_TYPES)
    raw = "".join(f"  readonly {r['name']}: RawRoutine;\n" for r in routines)
    methods = []
    for r in routines:
        returns, throws, declaration = TYPESCRIPT_METHODS[r["kind"]]
        comment = textwrap.fill(f"{r['property']} [{r['unit']}] ({r['name']}): {returns}", 76,
                                initial_indent="   * ", subsequent_indent="   * ")
        methods.append(f"  /**\n{comment}\n{throws}   */\n"
                       f"  {declaration.format(method=js_method(r))}\n")
    return f"""// Types of routines.js and of the routines' methods, written by the build
// from src/routines.json.
import type {{ MoleFractionPairs, PairOf, RawRoutine, Results, Temperatures }} from "./kt38if.js";

/** A routine of the module, as src/routines.json describes it. */
export interface Routine {{
  readonly name: string;
  readonly kind: {kinds};
  readonly method: string;
  readonly property: string;
  readonly unit: string;
  /** Whether the module computes an array of it in one call. */
  readonly arrayLoop: boolean;
}}

/** The module's routines, in the header's order, frozen. */
export declare const ROUTINES: readonly Routine[];

/** The module's routines by their exported names. */
export interface RawRoutinesByName {{
{raw}}}

/** The functions of a loaded kt38if, one a routine; none needs `this`. */
export interface Methods {{
{"".join(methods)}}}
"""


def write(path, text):
    path = Path(path)
    if not path.exists() or path.read_text(encoding="utf-8") != text:
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_text(text, encoding="utf-8")


def main():
    if len(sys.argv) != 8:
        sys.exit(__doc__)
    (table, exports_path, header_path, python_path, fortran_path, javascript_path,
     typescript_path) = sys.argv[1:]
    routines = read_table(table)
    same_bits = read_same_bits(table)
    write(exports_path, exports(routines))
    write(header_path, header(routines, same_bits))
    write(python_path, python(routines, same_bits))
    write(fortran_path, fortran(routines))
    write(javascript_path, javascript(routines))
    write(typescript_path, typescript(routines))


if __name__ == "__main__":
    main()
