"""How long a test waits for work that runs at the machine's pace: a run of
a program, a child process, a thread.  A fixed few seconds fails on a
machine loaded with other work; an endless wait never ends a test that
hangs.  So each limit is what a quiet machine needs with a wide margin,
times how much slower than a quiet machine this one runs now.

That factor is the suite's own calibration: a fixed piece of CPU work,
timed once a process when a limit is first asked for (the median of a few
runs, so that one unlucky slice does not count), over the time it takes on
a quiet machine.  It is never below 1.  KT38IF_TEST_PATIENCE, when set,
is the factor itself (for a machine known to be slow, say); a child
script given the parent's factor in it does not measure again.
"""

import os
import statistics
import time

# What the calibration's work takes on a quiet machine (a 2020s x86-64 core
# runs it in about 10 ms): a slower core only gets more patience.
QUIET_WORK_S = 0.02

_factor = None


def _work_s():
    started = time.perf_counter()
    total = 0
    for i in range(300_000):
        total += i * i
    return time.perf_counter() - started


def factor():
    """How many times slower than a quiet machine this one runs now."""
    global _factor
    if _factor is None:
        given = os.environ.get("KT38IF_TEST_PATIENCE")
        if given:
            _factor = max(1.0, float(given))
        else:
            _factor = max(1.0, statistics.median(_work_s() for _ in range(5)) / QUIET_WORK_S)
    return _factor


def limit_s(quiet_s):
    """The limit for work that a quiet machine ends well within quiet_s."""
    return quiet_s * factor()


def environment():
    """KT38IF_TEST_PATIENCE for a child, so that it waits as long."""
    return {"KT38IF_TEST_PATIENCE": f"{factor():.3f}"}
