#!/usr/bin/env python3
"""The Python package against the C host, in one run: each array routine over
10^6 air temperatures (the C host calls the routine 10^6 times through its
exported name), a scalar call, and four threads on four chunks against one
thread.  Best of several rounds for every figure; prints a Markdown table.
    PYTHONPATH=build/linux/python python3 bench/python_bench.py \\
        build/linux/bin/kt38if_array_host [--quick]
--quick runs every measurement once on small arrays, so that a test keeps
the script working; its figures mean nothing."""

import subprocess
import sys
import threading
import time

import numpy as np

import kt38if

AIR = [0.79, 0.21]


def best_seconds(function, rounds):
    best = float("inf")
    for _ in range(rounds):
        start = time.perf_counter()
        function()
        best = min(best, time.perf_counter() - start)
    return best


def c_host_ns(host, count, rounds):
    output = subprocess.run([host, str(count), str(rounds)], check=True, capture_output=True,
                            text=True).stdout
    return {name: float(ns) for name, ns in (line.split() for line in output.splitlines())}


def threaded_seconds(temperatures, threads, rounds):
    chunks = np.array_split(temperatures, threads)

    def run():
        workers = [threading.Thread(target=kt38if.viscosity, args=(chunk, AIR)) for chunk in chunks]
        for worker in workers:
            worker.start()
        for worker in workers:
            worker.join()

    return best_seconds(run, rounds)


def main():
    if len(sys.argv) not in (2, 3) or (len(sys.argv) == 3 and sys.argv[2] != "--quick"):
        sys.exit(__doc__)
    quick = len(sys.argv) == 3
    count, rounds, scalar_calls = (1000, 1, 100) if quick else (1_000_000, 7, 200_000)
    temperatures = np.linspace(200.0, 1000.0, count)
    fractions = np.tile(AIR, (count, 1))
    c_ns = c_host_ns(sys.argv[1], count, rounds)
    print(f"| Python, {count} air temperatures | C host, {count} calls | ratio | target |")
    print("|---|---|---|---|")
    for name in ("viscosity", "heat_capacity", "enthalpy", "mean_molecular_weight"):
        function = getattr(kt38if, name)
        if name == "mean_molecular_weight":
            seconds = best_seconds(lambda: function(fractions), rounds)
        else:
            seconds = best_seconds(lambda: function(temperatures, AIR), rounds)
        python_ns = seconds / count * 1e9
        target = "at most 1.5 times" if name == "viscosity" else "2 times, or 5 ns more"
        print(f"| `{name}`: {python_ns:.1f} ns a value | {c_ns[name]:.1f} ns | "
              f"{python_ns / c_ns[name]:.2f} | {target} |")
    scalar = best_seconds(lambda: [kt38if.viscosity(300.0, AIR) for _ in range(scalar_calls)],
                          rounds) / scalar_calls
    print(f"\nA scalar call, `viscosity(300.0, [0.79, 0.21])`: {scalar * 1e6:.2f} us (target 3 us)")
    many = np.linspace(200.0, 1000.0, 4 * count)
    one = threaded_seconds(many, 1, rounds)
    four = threaded_seconds(many, 4, rounds)
    print(f"Four threads on four chunks of {4 * count} values: {one / four:.2f} times the "
          "throughput of one thread (target 3, with 4 free cores)")


if __name__ == "__main__":
    main()
