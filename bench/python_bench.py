#!/usr/bin/env python3
"""The Python package against the C host and against NumPy, in one run:

- each array function over 10^6 air temperatures, against the C host, which
  calls the routine 10^6 times through its exported name;
- the fixed cost of a call: an array of 10 values, and scalar calls with a
  float, an int and NumPy scalars for T;
- the viscosity of 10^7 values with workers=4 against workers=1;
- the viscosity formula written in NumPy with np.power, beside the
  package's, and how many of its values differ in their bits.

Best of several rounds for every figure; prints Markdown tables.  The
library is the one named, loaded by its path:
    PYTHONPATH=build/linux/python python3 bench/python_bench.py \\
        build/linux/bin/kt38if_array_host build/linux/bin/libkt38if.so.1 [--quick]
--quick runs every measurement once on small arrays, so that a test keeps
the script working; its figures mean nothing."""

import subprocess
import sys
import time
import timeit

import numpy as np

import kt38if
from kt38if import _routines

AIR = [0.79, 0.21]

# The viscosity as the header states it: mu_i = 10^((1/T - 1/B_i) * A_i) cP,
# mu = (x_1*mu_1 + x_2*mu_2) * 0.001 Pa*s, with the header's constants.
VISCOSITY_A = (90.3, 85.68)
VISCOSITY_B_K = (46.14, 51.5)


def numpy_viscosity(temperatures_k, x):
    reciprocal = 1.0 / temperatures_k
    mu = [np.power(10.0, (reciprocal - 1.0 / b) * a) for a, b in zip(VISCOSITY_A, VISCOSITY_B_K)]
    return (x[0] * mu[0] + x[1] * mu[1]) * 0.001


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


def per_value(library, host, library_path, count, rounds):
    temperatures = np.linspace(200.0, 1000.0, count)
    fractions = np.tile(AIR, (count, 1))
    c_ns = c_host_ns(host, library_path, count, rounds)
    print(f"| Python, {count} air temperatures | C host, {count} calls | ratio | target |")
    print("|---|---|---|---|")
    # Every routine of the package's table that the C host times: those the
    # array loop calls.
    for routine, kind, name in _routines.ROUTINES:
        if routine not in c_ns:
            continue
        function = getattr(library, name)
        if kind == "mean_molecular_weight":
            seconds = best_seconds(lambda: function(fractions), rounds)
        else:
            seconds = best_seconds(lambda: function(temperatures, AIR), rounds)
        python_ns = seconds / count * 1e9
        target = "at most 1.5 times" if name == "viscosity" else "2 times, or 5 ns more"
        print(f"| `{name}`: {python_ns:.1f} ns a value | {c_ns[routine]:.1f} ns | "
              f"{python_ns / c_ns[routine]:.2f} | {target} |")


def fixed_costs(library, calls, rounds):
    # The arguments made beforehand: the calls alone are timed.
    names = {"library": library, "AIR": AIR, "T10": np.linspace(200.0, 1000.0, 10),
             "F64": np.float64(300.0), "F32": np.float32(300.0), "I64": np.int64(300)}
    cases = [
        ("library.viscosity(T10, AIR)", "an array of 10 values", 3.0),
        ("library.viscosity(300.0, AIR)", "a scalar, float T", 1.0),
        ("library.viscosity(300, AIR)", "a scalar, int T", 1.0),
        ("library.viscosity(F64, AIR)", "a scalar, np.float64 T", 1.0),
        ("library.viscosity(F32, AIR)", "a scalar, np.float32 T", 1.0),
        ("library.viscosity(I64, AIR)", "a scalar, np.int64 T", 1.0),
        ("library.mean_molecular_weight(AIR)", "a scalar `mean_molecular_weight`", 1.0),
    ]
    print("\n| call | time | target |")
    print("|---|---|---|")
    for statement, what, target_us in cases:
        us = best_call_us(statement, names, calls, rounds)
        print(f"| {what}: `{statement.replace('library.', '')}` | {us:.2f} us | "
              f"at most {target_us:g} us |")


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


def workers_and_numpy(library, count, rounds):
    temperatures = np.linspace(200.0, 1000.0, count)
    one, four, formula = interleaved_best_seconds(
        [lambda: library.viscosity(temperatures, AIR),
         lambda: library.viscosity(temperatures, AIR, workers=4),
         lambda: numpy_viscosity(temperatures, AIR)], rounds)
    ours = library.viscosity(temperatures, AIR)
    differ = int(np.count_nonzero(ours.view(np.uint64) != numpy_viscosity(temperatures, AIR)
                                  .view(np.uint64)))
    print(f"\n| viscosity of {count} values | per value | throughput against workers=1 |")
    print("|---|---|---|")
    print(f"| `workers=1` | {one / count * 1e9:.2f} ns | 1 |")
    print(f"| `workers=4` | {four / count * 1e9:.2f} ns | {one / four:.2f} (target 2.5) |")
    print(f"| NumPy, `np.power` | {formula / count * 1e9:.2f} ns | {one / formula:.2f} |")
    print(f"\nNumPy's formula differs from the library in the bits of {differ} of {count} "
          f"values ({differ / count:.1%}).")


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
    workers_and_numpy(library, many, rounds)


if __name__ == "__main__":
    main()
