"""Every Python test, its set-up and tear-down included, ends within its
limit: one that waits on a file (a FIFO in a library's place, say) or hangs
prints one line saying that it timed out, then every thread's stack, and the
run exits with status 1.

The limit, and the patience of every test that waits for something that may
never come, scale with how slow the machine is now: the session starts by
timing a fixed piece of work (slowdown()), which takes longer on a loaded
machine or under a sanitizer."""

import faulthandler
import os
import threading
import time

import pytest

# KT38IF_SECONDS_PER_TEST sets it, for the test of the limit itself.
SECONDS_PER_TEST = float(os.environ.get("KT38IF_SECONDS_PER_TEST", "120"))

# What the calibration's work takes on a quiet machine, the shared 15-core
# build machine, where its median was 9 ms.
QUIET_SECONDS = 0.009


def _work():
    """Python and NumPy, as the tests use them: objects made and freed,
    small array calls."""
    import numpy as np

    total = 0
    for k in range(100000):
        total += len(str(k))
    values = np.arange(4096, dtype=np.float64)
    for _ in range(1000):
        values = np.sqrt(values + 1.0)
    return total + values.size


def _calibrate():
    times = []
    for _ in range(5):
        start = time.perf_counter()
        _work()
        times.append(time.perf_counter() - start)
    return max(1.0, sorted(times)[len(times) // 2] / QUIET_SECONDS)


_SLOWDOWN = _calibrate()


def slowdown():
    """How many times slower than a quiet machine the session's calibration
    ran, at least 1: a test's patience for an event is its quiet figure
    times this."""
    return _SLOWDOWN


@pytest.fixture(name="patience")
def fixture_patience():
    """seconds -> seconds scaled by the slowdown: how long to wait for an
    event that comes at once on a quiet machine before calling it lost."""
    return lambda seconds: seconds * _SLOWDOWN


class _Watchdog:
    """One thread that ends the run when a test outlives its limit.  It
    writes to a copy of the standard error taken before pytest captures it,
    as pytest's capture of file descriptor 2 would swallow a dump written
    during a test."""

    def __init__(self):
        self._stderr = os.dup(2)
        self._changed = threading.Condition()
        self._test = None
        self._deadline = None
        threading.Thread(target=self._watch, name="test limit", daemon=True).start()

    def arm(self, test, seconds):
        with self._changed:
            self._test, self._deadline = test, time.monotonic() + seconds
            self._changed.notify()
        # The fallback for a thread that holds the GIL, whose Python cannot
        # run: faulthandler's own thread says "Timeout" and dumps.
        faulthandler.dump_traceback_later(seconds * 1.5, exit=True, file=self._stderr)

    def disarm(self):
        faulthandler.cancel_dump_traceback_later()
        with self._changed:
            self._test = self._deadline = None
            self._changed.notify()

    def _watch(self):
        with self._changed:
            while True:
                if self._deadline is None:
                    self._changed.wait()
                    continue
                left = self._deadline - time.monotonic()
                if left > 0:
                    self._changed.wait(left)
                    continue
                os.write(self._stderr, (
                    f"TIMED OUT: {self._test} ran past its limit of "
                    f"{SECONDS_PER_TEST:g} s x {_SLOWDOWN:.1f} (this machine's slowdown); "
                    "every thread's stack follows\n").encode())
                faulthandler.dump_traceback(file=self._stderr, all_threads=True)
                os._exit(1)


_watchdog = None


def pytest_configure(config):
    global _watchdog
    _watchdog = _Watchdog()


def pytest_report_header(config):
    return f"slowdown (the calibration against a quiet machine): {_SLOWDOWN:.2f}"


@pytest.hookimpl(hookwrapper=True)
def pytest_runtest_protocol(item, nextitem):
    _watchdog.arm(item.nodeid, SECONDS_PER_TEST * _SLOWDOWN)
    try:
        yield
    finally:
        _watchdog.disarm()
