"""The worker pool of workers=: threads made on first use and kept, a
child of fork with a pool of its own, a clean exit, and a call that
returns or raises only once no thread runs a chunk of it."""

import ctypes
import ctypes.util
import os
import platform
import signal
import struct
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


def takers_of_a_call(threads, patience):
    """The threads that took chunks of a call on `threads` threads: its
    first chunks wait until that many threads have each taken one."""
    takers = set()
    together = threading.Barrier(threads, timeout=patience(10))

    def work(chunk):
        takers.add(threading.get_ident())
        if chunk < threads:
            together.wait()

    _pool.run(work, 2 * threads, threads)
    return takers


def test_the_pool_threads_take_chunks_of_a_call(fresh_pool, patience):
    takers = takers_of_a_call(4, patience)
    assert threading.get_ident() in takers and len(takers) == 4


def test_a_call_is_offered_to_as_many_threads_as_it_may_use(fresh_pool, patience):
    takers_of_a_call(8, patience)
    # Chunks that wait a little, so that any thread offered the call would
    # take one.
    takers = set()

    def work(chunk):
        takers.add(threading.get_ident())
        time.sleep(0.002)

    _pool.run(work, 64, 3)
    assert len(takers) <= 3 and all(thread.is_alive() for thread in _pool.workers())


def test_a_chunk_computes_its_elements_and_no_others(library):
    # A 3 x 7 array cut into chunks that start and end inside rows, on
    # the vector loop and the one that calls the routine per value.
    rows, columns = 3, 7
    t = np.linspace(200.0, 1000.0, rows * columns).reshape(rows, columns)
    x = np.tile(AIR, (rows, columns, 1))
    want = bits(library.viscosity(t, x)).reshape(-1)
    routine = ctypes.cast(library._library.KT38IF_PUGVISC, ctypes.c_void_p).value
    per_value = kt38if._array_loop.load()[0]
    sentinel = np.float64(-1.5)
    for loop in (library._loop, per_value):
        for first, end in [(0, 21), (3, 10), (7, 14), (9, 9), (20, 21), (5, 6), (13, 21)]:
            out = np.full((rows, columns), sentinel)
            # The layout array_loop.h describes.
            layout = struct.pack("=15q", 2, first, end, x.strides[2], t.ctypes.data, x.ctypes.data,
                                 out.ctypes.data, rows, columns, *t.strides, *x.strides[:2],
                                 *out.strides)
            assert loop(routine, layout) == 0
            got = bits(out).reshape(-1)
            assert (got[first:end] == want[first:end]).all(), (loop, first, end)
            assert (out.reshape(-1)[:first] == sentinel).all(), (loop, first, end)
            assert (out.reshape(-1)[end:] == sentinel).all(), (loop, first, end)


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


def test_an_interrupt_stops_the_call_and_waits_for_the_workers(fresh_pool, patience):
    running = []
    done = []
    # The interrupt comes once every thread is in a chunk.
    together = threading.Barrier(4, timeout=patience(10))

    def work(chunk):
        if chunk < 4:
            together.wait()
        if chunk == 0:
            raise KeyboardInterrupt
        running.append(chunk)
        time.sleep(patience(0.1))
        running.remove(chunk)
        done.append(chunk)

    with pytest.raises(KeyboardInterrupt):
        _pool.run(work, 64, 4)
    # Every worker finished its chunk before the call raised, and took
    # (nearly) no other after the interrupt.
    assert running == [] and len(done) < 32


@pytest.mark.skipif(not hasattr(os, "fork"), reason="no fork here")
def test_a_forked_child_makes_its_own_pool(monkeypatch, patience):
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
            own = len(takers_of_a_call(4, patience)) == 4
            status = 0 if bits(got).tolist() == bits(whole).tolist() and own else 2
        finally:
            os.write(write, bytes([status]))
            os._exit(status)
    os.close(write)
    answer = os.read(read, 1)
    os.close(read)
    _, status = os.waitpid(child, 0)
    assert answer == b"\0" and os.waitstatus_to_exitcode(status) == 0


def test_the_interpreter_exits_with_the_pool_running(patience):
    program = ("import numpy as np, kt38if\n"
               "kt38if._SMALLEST_CHUNK = 4\n"
               "kt38if.viscosity(np.linspace(200.0, 1000.0, 64), [0.79, 0.21], workers=4)\n"
               "print('done')\n")
    finished = subprocess.run([sys.executable, "-c", program], capture_output=True, text=True,
                              timeout=patience(60))
    assert finished.returncode == 0, finished.stderr
    assert finished.stdout == "done\n"


# The calling thread's MXCSR, read and set through the C library's fenv_t
# (glibc on x86-64: the MXCSR is its 32-bit field at byte 28), not through
# the package.
X86_64_GLIBC = sys.platform == "linux" and platform.machine() == "x86_64"
MXCSR_AT = 28
FLUSH_TO_ZERO = 0x8000
DENORMALS_ARE_ZERO = 0x0040
ROUND_TOWARD_ZERO = 0x6000


def fenv():
    libm = ctypes.CDLL(ctypes.util.find_library("m"))
    env = (ctypes.c_char * 32)()
    assert libm.fegetenv(env) == 0
    return libm, env


def mxcsr():
    return struct.unpack_from("<I", fenv()[1], MXCSR_AT)[0]


def set_mxcsr(value):
    libm, env = fenv()
    struct.pack_into("<I", env, MXCSR_AT, value)
    assert libm.fesetenv(env) == 0 and mxcsr() & 0xffc0 == value & 0xffc0


@pytest.fixture(name="library")
def fixture_library():
    return kt38if.Library()


def every_thread_takes_a_chunk(library, monkeypatch, patience):
    """The library's loop made to keep the first chunks of a call on
    `workers` threads until that many threads have each taken one, so that
    every one of them computes some of the values."""
    loop = library._loop
    waiting = {}

    def together(routine, layout):
        chunk = struct.unpack_from("=q", layout, 8)[0] // kt38if._SMALLEST_CHUNK
        barrier = waiting.get("barrier")
        if barrier is not None and chunk < barrier.parties:
            barrier.wait()
        return loop(routine, layout)

    monkeypatch.setattr(library, "_loop", together)

    def call(workers, temperatures, x):
        waiting["barrier"] = threading.Barrier(workers, timeout=patience(20))
        return bits(library.heat_capacity(temperatures, x, workers=workers)).tolist()
    return call


@pytest.mark.skipif(not X86_64_GLIBC, reason="sets the MXCSR through glibc's x86-64 fenv_t")
@pytest.mark.parametrize("mode, x", [
    # Fractions whose every result is subnormal, or flushed to zero.
    (FLUSH_TO_ZERO, [1e-310, 0.0]),
    (DENORMALS_ARE_ZERO, [1e-310, 0.0]),
    (FLUSH_TO_ZERO | DENORMALS_ARE_ZERO, [1e-310, 0.0]),
    (ROUND_TOWARD_ZERO, AIR),
], ids=["ftz", "daz", "ftz-daz", "round-toward-zero"])
def test_every_thread_computes_with_the_callers_floating_point_control(
        library, monkeypatch, patience, mode, x):
    monkeypatch.setattr(kt38if, "_SMALLEST_CHUNK", 4096)
    call = every_thread_takes_a_chunk(library, monkeypatch, patience)
    temperatures = 300.0 + np.arange(32 * 4096) % 7
    caller = mxcsr()
    try:
        normal = call(1, temperatures, x)
        for started_in in (mode, caller):
            # Threads started under one control, then calls under each, on
            # every count of threads.
            monkeypatch.setattr(_pool, "_pool", _pool._Pool())
            set_mxcsr(caller | started_in)
            call(8, temperatures, x)
            for control in (mode, caller):
                set_mxcsr(caller | control)
                alone = call(1, temperatures, x)
                for workers in range(2, 9):
                    assert call(workers, temperatures, x) == alone, (
                        f"workers={workers}, threads started under {started_in:#x}, "
                        f"called under {control:#x}")
            _pool._pool.close()
        set_mxcsr(caller | mode)
        changed = call(1, temperatures, x)
    finally:
        set_mxcsr(caller)
    # The control does change every value (flushed to zero) or some.
    if mode != ROUND_TOWARD_ZERO:
        assert not any(changed) and all(normal)
    else:
        assert changed != normal


# A signal handler that makes a call on the pool while the main thread is
# offering one to the workers, the pool's lock held: the handler runs as
# the call is put in the workers' queue.
HANDLER_IN_OFFER = """
import queue, signal
import numpy as np
import kt38if
from kt38if import _pool

kt38if._SMALLEST_CHUNK = 64
T = np.linspace(200.0, 1000.0, 1024)
want = kt38if.viscosity(T, [0.79, 0.21]).tobytes()
calls = []

def handler(signum, frame):
    calls.append(kt38if.viscosity(T, [0.79, 0.21], workers=2).tobytes() == want)

class Interrupting:
    def __init__(self):
        self.calls = queue.SimpleQueue()
        self.armed = True
    def put(self, item):
        self.calls.put(item)
        if self.armed:
            self.armed = False
            signal.raise_signal(signal.SIGALRM)
    def get(self):
        return self.calls.get()

signal.signal(signal.SIGALRM, handler)
_pool._pool._calls = Interrupting()
got = kt38if.viscosity(T, [0.79, 0.21], workers=3)
print(calls == [True] and got.tobytes() == want)
"""


@pytest.mark.skipif(not hasattr(signal, "raise_signal"), reason="no signals here")
def test_a_signal_handler_may_call_the_pool_while_a_call_is_offered(patience):
    try:
        finished = subprocess.run([sys.executable, "-c", HANDLER_IN_OFFER], capture_output=True,
                                  text=True, timeout=patience(60), check=False)
    except subprocess.TimeoutExpired:
        pytest.fail("hung: the handler's call waits for the pool's lock its thread holds")
    assert finished.returncode == 0, finished.stderr
    assert finished.stdout == "True\n"


# A daemon thread's call of 800 chunks on eight threads, each chunk 20 ms,
# running as the interpreter exits: each chunk started writes "c", the exit
# writes "|" as it begins and "!" once the pool has closed (atexit runs the
# functions it was given in the reverse order).
EXIT_WHILE_BUSY = """
import atexit, os, threading, time
# Last at exit, after the pool has closed: a while in which a call that
# returned would go on in its thread.
atexit.register(lambda: (time.sleep(0.1), os.write(1, b"!")))
import numpy as np
import kt38if

library = kt38if.Library()
loop = library._loop
started = threading.Event()

def slow(routine, layout):
    os.write(1, b"c")
    started.set()
    time.sleep(0.02)
    return loop(routine, layout)

library._loop = slow
kt38if._SMALLEST_CHUNK = 1024
T = np.full(1024 * 800, 300.0)

def call():
    # Stopped at exit, the call never returns: nothing after it runs.
    library.viscosity(T, [0.79, 0.21], workers=8)
    os.write(1, b"returned")

threading.Thread(target=call, daemon=True).start()
started.wait()
atexit.register(lambda: os.write(1, b"|"))
"""


def test_exit_stops_the_calls_still_running(patience):
    finished = subprocess.run([sys.executable, "-c", EXIT_WHILE_BUSY], capture_output=True,
                              timeout=patience(60), check=False)
    assert finished.returncode == 0, finished.stderr
    # A stopped call hands back no partial result: its caller never returns.
    assert b"returned" not in finished.stdout, finished.stdout
    before, bar, closing = finished.stdout.partition(b"|")
    closing, bang, after = closing.partition(b"!")
    # No thread starts a chunk once the pool has closed, and while it
    # closes only the few it was about to start (a busy thread would take
    # 50 a second).
    assert bar and bang and before.strip(b"c") == b"" and after == b"", finished.stdout
    assert len(closing) < 16, finished.stdout
