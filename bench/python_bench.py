#!/usr/bin/env python3
"""The Python package against the C host and against NumPy, in one run:

- each array function over 10^6 air temperatures, through the vector loop
  (the package's own library, Library.vectorised) and through the loop that
  calls the routine per value, against the C host, which calls the routine
  10^6 times through its exported name;
- the fixed cost of a call: an array of 10 values, and scalar calls with a
  float, an int and NumPy scalars for T;
- the viscosity with workers=4 on 10^7 values, and workers=4 and 8 on
  10^6, against workers=1;
- the viscosity and heat capacity formulas written in NumPy (np.power), and
  with numexpr (held to one thread) and Numba where they are installed,
  beside the package's, and the share of their values whose bits differ
  from the package's;
- the package against the NumPy formulas at every size from 10^3 to 10^7;
- each of these with warm memory (glibc's malloc keeps freed blocks for the
  next array) and with cold (every array of 64 KiB or more is a fresh
  mapping, whose pages fault in as they are first written), as NumPy's
  temporaries meet them depending on the allocator's state.

Best of several rounds for every figure; prints Markdown tables.  The
library is the one named, loaded by its path:
    PYTHONPATH=build/linux/python python3 bench/python_bench.py \\
        build/linux/bin/kt38if_array_host build/linux/bin/libkt38if.so.1 [--quick]
--quick runs every measurement once on small arrays, so that a test keeps
the script working; its figures mean nothing."""

import ctypes
import ctypes.util
import subprocess
import sys
import time
import timeit

import numpy as np

import kt38if
from kt38if import _array_loop, _routines

AIR = [0.79, 0.21]

# The viscosity as the header states it: mu_i = 10^((1/T - 1/B_i) * A_i) cP,
# mu = (x_1*mu_1 + x_2*mu_2) * 0.001 Pa*s, with the header's constants.
VISCOSITY_A = (90.3, 85.68)
VISCOSITY_B_K = (46.14, 51.5)


# The heat capacity as the header states it: cp_i = a + b T + c T^2 + d T^3
# J/(mol K), in nested form, cp = (x_1 cp_1 + x_2 cp_2) * 0.001 kJ/(mol K).
HEAT_CAPACITY = ((31.15, -0.01356, 2.679e-5, -1.168e-8), (28.106, -3.68e-6, 1.745e-5, -1.065e-8))


def numpy_viscosity(temperatures_k, x):
    reciprocal = 1.0 / temperatures_k
    mu = [np.power(10.0, (reciprocal - 1.0 / b) * a) for a, b in zip(VISCOSITY_A, VISCOSITY_B_K)]
    return (x[0] * mu[0] + x[1] * mu[1]) * 0.001


def numpy_heat_capacity(temperatures_k, x):
    cp = [((d * temperatures_k + c) * temperatures_k + b) * temperatures_k + a
          for a, b, c, d in HEAT_CAPACITY]
    return (x[0] * cp[0] + x[1] * cp[1]) * 0.001


# glibc's mallopt parameters.
M_TRIM_THRESHOLD = -1
M_MMAP_THRESHOLD = -3


def set_memory(kind):
    """Makes the arrays that follow come from warm memory (freed blocks
    kept and reused) or cold (each array of 64 KiB or more a fresh mapping);
    False where the C library has no mallopt (not glibc)."""
    name = ctypes.util.find_library("c")
    try:
        mallopt = ctypes.CDLL(name).mallopt
    except (OSError, AttributeError, TypeError):
        return False
    if kind == "warm":
        return bool(mallopt(M_MMAP_THRESHOLD, 1 << 30) and mallopt(M_TRIM_THRESHOLD, 1 << 31))
    return bool(mallopt(M_MMAP_THRESHOLD, 1 << 16) and mallopt(M_TRIM_THRESHOLD, 1 << 16))


def numexpr_formulas():
    """The two formulas in numexpr, at one thread, or None where it is not
    installed."""
    try:
        import numexpr
    except ImportError:
        return None
    # numexpr otherwise evaluates on a pool of its own, as many threads as
    # it finds cores.
    numexpr.set_num_threads(1)
    (a1, b1), (a2, b2) = zip(VISCOSITY_A, VISCOSITY_B_K)
    viscosity = (f"(x1 * 10 ** ((1 / T - {1 / b1!r}) * {a1!r}) + "
                 f"x2 * 10 ** ((1 / T - {1 / b2!r}) * {a2!r})) * 0.001")
    terms = [f"((({d!r} * T + {c!r}) * T + {b!r}) * T + {a!r})" for a, b, c, d in HEAT_CAPACITY]
    heat_capacity = f"(x1 * {terms[0]} + x2 * {terms[1]}) * 0.001"
    return {
        "viscosity": lambda T, x: numexpr.evaluate(viscosity, {"T": T, "x1": x[0], "x2": x[1]}),
        "heat_capacity": lambda T, x: numexpr.evaluate(heat_capacity,
                                                       {"T": T, "x1": x[0], "x2": x[1]}),
    }


def numba_formulas():
    """The two formulas compiled by Numba, or None where it is not
    installed."""
    try:
        import numba
    except ImportError:
        return None
    (a1, a2), (b1, b2) = VISCOSITY_A, VISCOSITY_B_K
    (ca1, cb1, cc1, cd1), (ca2, cb2, cc2, cd2) = HEAT_CAPACITY

    @numba.njit(cache=False)
    def viscosity(T, x1, x2):
        out = np.empty_like(T)
        for i in range(T.size):
            r = 1.0 / T[i]
            out[i] = (x1 * 10.0 ** ((r - 1.0 / b1) * a1) + x2 * 10.0 ** ((r - 1.0 / b2) * a2)) * 0.001
        return out

    @numba.njit(cache=False)
    def heat_capacity(T, x1, x2):
        out = np.empty_like(T)
        for i in range(T.size):
            t = T[i]
            first = ((cd1 * t + cc1) * t + cb1) * t + ca1
            second = ((cd2 * t + cc2) * t + cb2) * t + ca2
            out[i] = (x1 * first + x2 * second) * 0.001
        return out

    return {"viscosity": lambda T, x: viscosity(T, x[0], x[1]),
            "heat_capacity": lambda T, x: heat_capacity(T, x[0], x[1])}


def best_seconds(function, rounds):
    best = float("inf")
    for _ in range(rounds):
        start = time.perf_counter()
        function()
        best = min(best, time.perf_counter() - start)
    return best


def best_call_us(statement, names, calls, rounds):
    """The best time of one call of statement, in microseconds."""
    return min(timeit.repeat(statement, globals=names, number=calls, repeat=rounds)) / calls * 1e6


def c_host_ns(host, library_path, count, rounds):
    output = subprocess.run([host, library_path, str(count), str(rounds)], check=True,
                            capture_output=True, text=True).stdout
    return {name: float(ns) for name, ns in (line.split() for line in output.splitlines())}


def calling_library(library_path):
    """A Library of the same file whose array calls make one call of the
    routine per value, as they do for a file of another build."""
    library = kt38if.Library(library_path)
    library._loop, library._mean_loop = _array_loop.load()[:2]
    return library


def per_value(library, host, library_path, count, rounds):
    temperatures = np.linspace(200.0, 1000.0, count)
    fractions = np.tile(AIR, (count, 1))
    c_ns = c_host_ns(host, library_path, count, rounds)
    calling = calling_library(library_path)
    print(f"The library named is the package's own: vectorised = {library.vectorised}.\n")
    print(f"| {count} air temperatures | vector loop | one call a value | C host, per call | "
          "vector against C host | target |")
    print("|---|---|---|---|---|---|")
    # Every routine of the package's table that the C host times: those the
    # array loop calls.
    for routine, kind, name in _routines.ROUTINES:
        if routine not in c_ns:
            continue
        if kind == "mean_molecular_weight":
            arguments = (fractions,)
        else:
            arguments = (temperatures, AIR)
        vector, per_call = interleaved_best_seconds(
            [lambda: getattr(library, name)(*arguments),
             lambda: getattr(calling, name)(*arguments)], rounds)
        vector_ns, per_call_ns = vector / count * 1e9, per_call / count * 1e9
        target = "" if kind == "mean_molecular_weight" else "at most 0.5"
        print(f"| `{name}` | {vector_ns:.2f} ns | {per_call_ns:.2f} ns | {c_ns[routine]:.2f} ns | "
              f"{vector_ns / c_ns[routine]:.2f} | {target} |")


def formulas(library, count, rounds, memory):
    temperatures = np.linspace(200.0, 1000.0, count)
    others = {"NumPy": {"viscosity": numpy_viscosity, "heat_capacity": numpy_heat_capacity}}
    for name, made in (("numexpr", numexpr_formulas()), ("Numba", numba_formulas())):
        if made is not None:
            others[name] = made
    print(f"\n| {count} air temperatures, one thread, {memory} memory | " +
          " | ".join(f"`{name}`" for name in ("viscosity", "heat_capacity")) + " |")
    print("|---|---|---|")
    results = {}
    for name in ("viscosity", "heat_capacity"):
        ours = getattr(library, name)(temperatures, AIR)
        functions = [lambda: getattr(library, name)(temperatures, AIR)]
        for formula in others.values():
            formula[name](temperatures, AIR)  # compiled or warmed before it is timed
            functions.append(lambda formula=formula: formula[name](temperatures, AIR))
        seconds = interleaved_best_seconds(functions, rounds)
        differ = [0] + [int(np.count_nonzero(
            formula[name](temperatures, AIR).view(np.uint64) != ours.view(np.uint64)))
            for formula in others.values()]
        results[name] = list(zip(seconds, differ))
    for row, label in enumerate(["kt38if"] + list(others)):
        cells = [f"{results[name][row][0] / count * 1e9:.2f} ns, "
                 f"{results[name][row][1] / count:.1%} of the values differ"
                 for name in ("viscosity", "heat_capacity")]
        print(f"| {label} | " + " | ".join(cells) + " |")


def fixed_costs(library, calls, rounds):
    # The arguments made beforehand: the calls alone are timed.
    names = {"library": library, "AIR": AIR, "T10": np.linspace(200.0, 1000.0, 10),
             "F64": np.float64(300.0), "F32": np.float32(300.0), "I64": np.int64(300)}
    cases = [
        ("library.viscosity(T10, AIR)", "an array of 10 values", 1.8),
        ("library.viscosity(300.0, AIR)", "a scalar, float T", 0.45),
        ("library.viscosity(300, AIR)", "a scalar, int T", 1.0),
        ("library.viscosity(F64, AIR)", "a scalar, np.float64 T", 1.0),
        ("library.viscosity(F32, AIR)", "a scalar, np.float32 T", 1.0),
        ("library.viscosity(I64, AIR)", "a scalar, np.int64 T", 1.0),
        ("library.mean_molecular_weight(AIR)", "a scalar `mean_molecular_weight`", 1.0),
    ]
    print("\n| call | time | target |")
    print("|---|---|---|")
    measured = {}
    for statement, what, target_us in cases:
        us = measured[what] = best_call_us(statement, names, calls, rounds)
        print(f"| {what}: `{statement.replace('library.', '')}` | {us:.2f} us | "
              f"at most {target_us:g} us |")
    ratio = measured["an array of 10 values"] / measured["a scalar, float T"]
    print(f"| the array of 10 values against the float scalar | {ratio:.2f} times | at most 4 |")


def sizes(library, counts, rounds, memory):
    """The package against the NumPy formulas at each size, ns a value."""
    print(f"\n| {memory} memory, ns a value | " +
          " | ".join(f"{count:.0e}" for count in counts) + " |")
    print("|---|" + "---|" * len(counts))
    rows = {}
    for name, formula in (("viscosity", numpy_viscosity), ("heat_capacity", numpy_heat_capacity)):
        for count in counts:
            temperatures = np.linspace(200.0, 1000.0, count)
            # Enough rounds for a few milliseconds at the smallest sizes.
            repeat = max(rounds, min(2000, 10**6 // count))
            ours, numpy = interleaved_best_seconds(
                [lambda: getattr(library, name)(temperatures, AIR),
                 lambda: formula(temperatures, AIR)], repeat)
            rows.setdefault(f"`{name}`, kt38if", []).append(ours / count * 1e9)
            rows.setdefault(f"`{name}`, NumPy", []).append(numpy / count * 1e9)
    for label, values in rows.items():
        print(f"| {label} | " + " | ".join(f"{value:.2f}" for value in values) + " |")


def interleaved_best_seconds(functions, rounds):
    """The best time of each function, their rounds taken in turn, so that
    a machine whose load changes weighs on all of them alike."""
    best = [float("inf")] * len(functions)
    for _ in range(rounds):
        for index, function in enumerate(functions):
            start = time.perf_counter()
            function()
            best[index] = min(best[index], time.perf_counter() - start)
    return best


def workers(library, many, count, rounds):
    print("\n| viscosity | per value | throughput against workers=1 | target |")
    print("|---|---|---|---|")
    for size, counts, target in ((many, (4,), "4: at least 3"),
                                 (count, (4, 8), "8: at least 4's")):
        temperatures = np.linspace(200.0, 1000.0, size)
        seconds = interleaved_best_seconds(
            [lambda: library.viscosity(temperatures, AIR)] +
            [lambda threads=threads: library.viscosity(temperatures, AIR, workers=threads)
             for threads in counts], rounds)
        print(f"| {size} values, `workers=1` | {seconds[0] / size * 1e9:.2f} ns | 1 | |")
        for threads, several in zip(counts, seconds[1:]):
            print(f"| {size} values, `workers={threads}` | {several / size * 1e9:.2f} ns | "
                  f"{seconds[0] / several:.2f} | {target if threads == counts[-1] else ''} |")


def main():
    arguments = sys.argv[1:]
    quick = arguments[-1:] == ["--quick"]
    if quick:
        arguments = arguments[:-1]
    if len(arguments) != 2:
        sys.exit(__doc__)
    host, library_path = arguments
    library = kt38if.Library(library_path)
    if quick:
        count, rounds, calls, call_rounds, many = 1000, 1, 100, 1, 1000
    else:
        # Many short rounds for the fixed costs: on a shared machine a round
        # of a few milliseconds more often runs undisturbed.
        count, rounds, calls, call_rounds, many = 1_000_000, 7, 2000, 200, 10_000_000
    per_value(library, host, library_path, count, rounds)
    fixed_costs(library, calls, call_rounds)
    counts = [1000, 10_000] if quick else [1000, 10_000, 100_000, 1_000_000, 10_000_000]
    for memory in ("warm", "cold"):
        if not set_memory(memory):
            print(f"\n(no mallopt here: the memory is as the C library leaves it, not {memory})")
        formulas(library, count, rounds, memory)
        sizes(library, counts, rounds, memory)
    set_memory("warm")
    workers(library, many, count, rounds)


if __name__ == "__main__":
    main()
