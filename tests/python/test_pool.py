"""The worker pool of workers=: threads made on first use and kept, a
child of fork with a pool of its own, a clean exit, and a call that
returns or raises only once no thread runs a chunk of it."""

import os
import subprocess
import sys
import threading
import time

import numpy as np
import pytest

import kt38if
from kt38if import _pool

AIR = [0.79, 0.21]


def bits(values):
    return values.view(np.uint64)


@pytest.fixture
def fresh_pool(monkeypatch):
    monkeypatch.setattr(_pool, "_pool", _pool._Pool())


def test_threads_are_made_once_and_kept(fresh_pool, monkeypatch):
    monkeypatch.setattr(kt38if, "_SMALLEST_CHUNK", 4)
    temperatures = np.linspace(200.0, 1000.0, 64)
    whole = kt38if.viscosity(temperatures, AIR)
    assert _pool.workers() == []  # one worker: nothing started
    first = kt38if.viscosity(temperatures, AIR, workers=4)
    made = _pool.workers()
    second = kt38if.viscosity(temperatures, AIR, workers=4)
    third = kt38if.viscosity(temperatures, AIR, workers=2)
    assert len(made) == 3 and _pool.workers() == made
    assert all(thread.is_alive() for thread in made)
    for got in (first, second, third):
        assert bits(got).tolist() == bits(whole).tolist()


def takers_of_a_call(threads):
    """The threads that took chunks of a call on `threads` threads: its
    first chunks wait until that many threads have each taken one."""
    takers = set()
    together = threading.Barrier(threads, timeout=10)

    def work(chunk):
        takers.add(threading.get_ident())
        if chunk < threads:
            together.wait()

    _pool.run(work, 2 * threads, threads)
    return takers


def test_the_pool_threads_take_chunks_of_a_call(fresh_pool):
    takers = takers_of_a_call(4)
    assert threading.get_ident() in takers and len(takers) == 4


def test_the_first_exception_of_any_chunk_is_raised_once_every_chunk_is_done(fresh_pool):
    finished = []

    def work(chunk):
        if chunk == 1:
            raise ValueError("chunk 1")
        time.sleep(0.05)
        finished.append(chunk)

    with pytest.raises(ValueError, match="chunk 1"):
        _pool.run(work, 4, 4)
    # The chunks taken before the failure ended before the call did, and
    # none ran after it.
    count = len(finished)
    time.sleep(0.2)
    assert len(finished) == count


def test_an_interrupt_stops_the_call_and_waits_for_the_workers(fresh_pool):
    running = []
    done = []
    release = threading.Event()

    def work(chunk):
        if chunk == 0:
            time.sleep(0.05)  # let the workers take theirs first
            raise KeyboardInterrupt
        running.append(chunk)
        release.wait(0.1)
        running.remove(chunk)
        done.append(chunk)

    with pytest.raises(KeyboardInterrupt):
        _pool.run(work, 64, 4)
    # Every worker finished its chunk before the call raised, and took no
    # other after the interrupt.
    assert running == [] and len(done) < 10


@pytest.mark.skipif(not hasattr(os, "fork"), reason="no fork here")
def test_a_forked_child_makes_its_own_pool(monkeypatch):
    monkeypatch.setattr(kt38if, "_SMALLEST_CHUNK", 4)
    temperatures = np.linspace(200.0, 1000.0, 64)
    whole = kt38if.viscosity(temperatures, AIR)
    kt38if.viscosity(temperatures, AIR, workers=4)  # the parent's pool
    read, write = os.pipe()
    child = os.fork()
    if child == 0:
        status = 1
        try:
            got = kt38if.viscosity(temperatures, AIR, workers=4)
            # The parent's threads are not here to take chunks.
            own = len(takers_of_a_call(4)) == 4
            status = 0 if bits(got).tolist() == bits(whole).tolist() and own else 2
        finally:
            os.write(write, bytes([status]))
            os._exit(status)
    os.close(write)
    answer = os.read(read, 1)
    os.close(read)
    _, status = os.waitpid(child, 0)
    assert answer == b"\0" and os.waitstatus_to_exitcode(status) == 0


def test_the_interpreter_exits_with_the_pool_running():
    program = ("import numpy as np, kt38if\n"
               "kt38if._SMALLEST_CHUNK = 4\n"
               "kt38if.viscosity(np.linspace(200.0, 1000.0, 64), [0.79, 0.21], workers=4)\n"
               "print('done')\n")
    finished = subprocess.run([sys.executable, "-c", program], capture_output=True, text=True,
                              timeout=60)
    assert finished.returncode == 0, finished.stderr
    assert finished.stdout == "done\n"
