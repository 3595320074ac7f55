"""An array call touches only the memory it is given, and only while it
runs: an out= that shares memory with an input in another layout gives what
the same call on copies gives and writes nothing but out; a call interrupted
again and again (KeyboardInterrupt) stops every thread before it raises; a
thread that fails makes the call raise."""

import gc
import os
import signal
import struct
import threading
import time
import weakref

import numpy as np
import pytest

import kt38if
from kt38if import _routines

FUNCTIONS = [method for _, kind, method in _routines.ROUTINES
             if kind in ("mixture", "mean_molecular_weight")]
MIXTURES = [method for _, kind, method in _routines.ROUTINES if kind == "mixture"]
AIR = (0.79, 0.21)
N = 24


@pytest.fixture(name="library", scope="module")
def fixture_library():
    return kt38if.Library()


def bits(values):
    return np.asarray(values, dtype=np.float64).view(np.uint64)


def temperatures(count):
    return np.linspace(250.0, 1500.0, count)


def fractions(count):
    return np.random.default_rng(count).uniform(0.0, 1.0, count)


# Each case lays out the arguments and out in one flat block of memory:
# (memory, temperatures or None, fractions, out).  The temperatures come
# first for the mixtures and are left out for the mean molecular weight.
def reversed_t_out_t():
    memory = temperatures(N)
    return memory, memory[::-1], AIR, memory[::-1]


def reversed_t_out_its_memory():
    memory = temperatures(N)
    return memory, memory[::-1], AIR, memory


def t_out_reversed():
    memory = temperatures(N)
    return memory, memory, AIR, memory[::-1]


def t_out_t_transposed():
    memory = temperatures(N * N)
    square = memory.reshape(N, N)
    return memory, square, AIR, square.T


def t_transposed_out_t():
    memory = temperatures(N * N)
    square = memory.reshape(N, N)
    return memory, square.T, AIR, square


def t_overlapping_out_ahead():
    memory = temperatures(N + 5)
    return memory, memory[:N], AIR, memory[5:]


def t_overlapping_out_behind():
    memory = temperatures(N + 5)
    return memory, memory[5:], AIR, memory[:N]


def t_strided_across_out():
    memory = temperatures(2 * N)
    return memory, memory[::2], AIR, memory[N // 2:N // 2 + N]


def t_broadcast_from_out():
    # A column of out broadcast along the rows: the copy has a shape of its
    # own, (N, 1), not out's strides.
    memory = temperatures(N * 3)
    out = memory.reshape(N, 3)
    return memory, out[:, :1], fractions(6).reshape(3, 2), out


def t_out_one_element_many_times():
    # Every element of out one double, which is also every temperature:
    # more than a block and a chunk of them.
    memory = temperatures(N)
    one = np.lib.stride_tricks.as_strided(memory, (65,), (0,), writeable=True)
    return memory, one, AIR, one


def t_out_rows_overlapping():
    # Row i is elements i and i + 1: each element but the ends is in two.
    memory = temperatures(N + 1)
    rows = np.lib.stride_tricks.as_strided(memory, (N, 2), (8, 8), writeable=True)
    return memory, rows, AIR, rows


def fortran_x_out_first_column():
    memory = fractions(2 * N)
    x = np.ndarray((N, 2), buffer=memory, order="F")
    return memory, temperatures(N), x, x[:, 0]


def reversed_x_overlapping_out():
    memory = fractions(2 * N + 3)
    x = memory[:2 * N].reshape(N, 2)[::-1]
    return memory, temperatures(N), x, memory[3:3 + N]


def x_transposed_out_first_species():
    memory = fractions(2 * N * N)
    x = memory.reshape(N, N, 2).transpose(1, 0, 2)
    return memory, temperatures(N)[:, None], x, memory.reshape(N, N, 2)[..., 0]


# Cases that lay out the temperatures, for the mixtures, and cases that lay
# out the fractions, for every function.
T_CASES = [reversed_t_out_t, reversed_t_out_its_memory, t_out_reversed, t_out_t_transposed,
           t_transposed_out_t, t_overlapping_out_ahead, t_overlapping_out_behind,
           t_strided_across_out, t_broadcast_from_out, t_out_one_element_many_times,
           t_out_rows_overlapping]
X_CASES = [fortran_x_out_first_column, reversed_x_overlapping_out,
           x_transposed_out_first_species]
CALLS = [(function, case) for function in FUNCTIONS
         for case in (X_CASES if function == "mean_molecular_weight" else T_CASES + X_CASES)]


def arguments(function, t, x):
    return (x,) if function == "mean_molecular_weight" else (t, x)


def the_same_view_in(memory, twin, view):
    """The elements of twin that view covers in memory, memory and twin
    being flat blocks of one size."""
    offset = view.__array_interface__["data"][0] - memory.__array_interface__["data"][0]
    return np.lib.stride_tricks.as_strided(twin[offset // memory.itemsize:], view.shape,
                                           view.strides)


@pytest.mark.parametrize("function, case", CALLS,
                         ids=[f"{function}-{case.__name__}" for function, case in CALLS])
@pytest.mark.parametrize("workers", [1, 3])
def test_out_sharing_an_input_gives_the_call_on_copies(library, monkeypatch, function, case,
                                                        workers):
    # Chunks of 5 elements over three threads: every chunk reads what
    # another may already have written.
    monkeypatch.setattr(kt38if, "_SMALLEST_CHUNK", 5)
    memory, t, x, out = case()
    call = getattr(library, function)
    want = call(*arguments(function, np.copy(t), np.copy(x)))
    expected = memory.copy()
    the_same_view_in(memory, expected, out)[...] = want
    assert call(*arguments(function, t, x), out=out, workers=workers) is out
    # The results in out, and nothing else of the memory written.
    assert (bits(memory) == bits(expected)).all()


PACKAGE = os.path.dirname(kt38if.__file__)


def inside_the_package(frame):
    while frame is not None:
        if frame.f_code.co_filename.startswith(PACKAGE):
            return True
        frame = frame.f_back
    return False


class Interrupts:
    """armed: whether the handler raises; raised: true once it has.  Plain
    attributes: the handler calls nothing that a signal could interrupt
    again (an Event's set, interrupted in turn, recursed on a loaded
    machine)."""

    def __init__(self):
        self.armed = False
        self.raised = False

    def wait_for_one(self, seconds):
        deadline = time.monotonic() + seconds
        while not self.raised and time.monotonic() < deadline:
            time.sleep(0.0002)


@pytest.fixture(name="interrupts")
def fixture_interrupts():
    """SIGALRM every millisecond, which raises KeyboardInterrupt while
    armed and only inside the package: the test's own code is never
    interrupted."""
    interrupts = Interrupts()

    def interrupt(signum, frame):
        if interrupts.armed and inside_the_package(frame):
            interrupts.raised = True
            raise KeyboardInterrupt

    previous = signal.signal(signal.SIGALRM, interrupt)
    signal.setitimer(signal.ITIMER_REAL, 0.001, 0.001)
    try:
        yield interrupts
    finally:
        signal.setitimer(signal.ITIMER_REAL, 0)
        signal.signal(signal.SIGALRM, previous)


# Long enough that each call is interrupted many times, the calling thread
# waiting for its workers included: 64 chunks.
COUNT = 1 << 21
CHUNK = 1 << 15
ROUNDS = 10


@pytest.mark.skipif(not hasattr(signal, "setitimer"), reason="no interval timer here")
@pytest.mark.parametrize("function", MIXTURES)
def test_an_interrupted_call_stops_every_thread_before_it_raises(library, monkeypatch,
                                                                 interrupts, patience, function):
    monkeypatch.setattr(kt38if, "_SMALLEST_CHUNK", CHUNK)
    calls = []
    loop = library._loop
    caller = threading.get_ident()
    workers = []

    def counted(routine, layout):
        # Workers slower than the caller, each slower than the one before,
        # as on a busy machine: all are still in their chunks when the
        # caller is interrupted (they wait for it, however slow the
        # machine), the last the longest.
        worker = threading.get_ident()
        if worker != caller:
            if worker not in workers:
                workers.append(worker)
            interrupts.wait_for_one(patience(20))
            time.sleep(0.002 * (workers.index(worker) + 1))
        else:
            # The caller too takes longer than an interrupt's period: the
            # vector loop computes a chunk in microseconds, and the caller
            # would otherwise finish every chunk before the first interrupt.
            time.sleep(0.001)
        status = loop(routine, layout)
        calls.append(None)
        return status

    monkeypatch.setattr(library, "_loop", counted)
    out = np.zeros(COUNT)
    call = getattr(library, function)
    for round_ in range(ROUNDS):
        # A result of its own, freed as the call raises, or out.
        given = out if round_ % 2 else None
        t = temperatures(COUNT)
        held = weakref.ref(t)
        before = len(calls)
        interrupts.raised = False
        interrupts.armed = True
        try:
            call(t, AIR, out=given, workers=4)
            raised = False
        except KeyboardInterrupt:
            raised = True
        chunks = len(calls)
        interrupts.armed = False
        assert raised, "no interrupt reached the call"
        # Each thread stopped at the end of its chunk, long before the last.
        assert chunks - before < COUNT // CHUNK // 2
        # Memory as NumPy hands it out after the call, often the result's
        # own; under AddressSanitizer the result stays poisoned instead.
        fresh = np.zeros(COUNT)
        written = out.copy()
        time.sleep(0.05)
        assert len(calls) == chunks, "a chunk computed after the call raised"
        assert (bits(out) == bits(written)).all(), "out written after the call raised"
        assert not fresh.any(), "memory written after the call raised"
        # Nothing of the call, a thread that never started included, keeps
        # the arrays once its threads have ended.
        del t
        gc.collect()
        assert held() is None, "the temperatures are still held after the call"


class WorkerFailure(Exception):
    pass


@pytest.mark.parametrize("function", FUNCTIONS)
@pytest.mark.parametrize("failing", ["worker", "caller"])
def test_a_thread_that_fails_makes_the_call_raise(library, monkeypatch, patience, function,
                                                 failing):
    # Chunks of 4 of 40 elements over three threads.  The first chunk of
    # the failing kind of thread raises; every other chunk waits until then
    # and a little more, so that the failing kind does get a chunk and the
    # call has stopped when the others go on.
    monkeypatch.setattr(kt38if, "_SMALLEST_CHUNK", 4)
    name = "_mean_loop" if function == "mean_molecular_weight" else "_loop"
    loop = getattr(library, name)
    caller = threading.get_ident()
    failed = threading.Event()
    calls = []

    def failing_once(routine, layout):
        if (threading.get_ident() != caller) == (failing == "worker") and not failed.is_set():
            failed.set()
            raise WorkerFailure
        failed.wait(patience(10))
        time.sleep(patience(0.01))
        calls.append(None)
        return loop(routine, layout)

    monkeypatch.setattr(library, name, failing_once)
    t, x = temperatures(40), np.tile(AIR, (40, 1))
    with pytest.raises(WorkerFailure):
        getattr(library, function)(*arguments(function, t, x), workers=3)
    # The two other threads computed the chunk each had taken, and stopped.
    assert failed.is_set() and len(calls) <= 2
    chunks = len(calls)
    time.sleep(0.02)
    assert len(calls) == chunks, "a chunk computed after the call raised"


# Subclasses of ndarray whose Python attributes describe another array than
# the memory they hold: the call must go by the memory.
def lying(name, value):
    return type(f"Lying_{name}", (np.ndarray,), {name: property(lambda self: value)})


class WritableFlags:
    writeable = True


class NotAnArray:
    """Says it is an ndarray; isinstance believes it."""

    @property
    def __class__(self):
        return np.ndarray


def out_lying_about_its_shape():
    return np.zeros(4).view(lying("shape", (4096,)))


def read_only_out_lying_about_its_flags():
    out = np.zeros(4096)
    out.flags.writeable = False
    return out.view(lying("flags", WritableFlags()))


def bytes_out_lying_about_its_dtype():
    return np.zeros(4096, dtype=np.int8).view(lying("dtype", np.dtype(np.float64)))


@pytest.mark.parametrize("make_out, error, message", [
    (out_lying_about_its_shape, ValueError, r"out has shape \(4,\)"),
    (read_only_out_lying_about_its_flags, ValueError, "out is read-only"),
    (bytes_out_lying_about_its_dtype, TypeError, "not int8"),
    (NotAnArray, TypeError, "not NotAnArray"),
])
@pytest.mark.parametrize("function", FUNCTIONS)
def test_an_out_that_lies_about_itself_is_refused(library, function, make_out, error, message):
    # 4096 values: far past the end of a 4-element block, which
    # AddressSanitizer reports if the loop believes the subclass.
    count = 4096
    t, x = temperatures(count), np.tile(AIR, (count, 1))
    with pytest.raises(error, match=message):
        getattr(library, function)(*arguments(function, t, x), out=make_out())


@pytest.mark.parametrize("attribute, value", [
    ("strides", (0,)), ("strides", (-8,)),
    ("__array_interface__", {"data": (8, False), "shape": (N,), "strides": None,
                             "typestr": "<f8", "version": 3}),
])
@pytest.mark.parametrize("function", FUNCTIONS)
def test_arrays_that_lie_about_their_layout_are_read_and_written_where_they_lie(
        library, function, attribute, value):
    # Every other element of one block of memory, so that the array
    # interface is what an address is taken from.
    memory = np.zeros(2 * N)
    out = memory[::2].view(lying(attribute, value))
    t = temperatures(2 * N)[::2].view(lying(attribute, value))
    x = np.tile(AIR, (N, 1)).view(lying(attribute, value))
    call = getattr(library, function)
    want = call(*arguments(function, np.copy(temperatures(2 * N)[::2]), np.tile(AIR, (N, 1))))
    assert call(*arguments(function, t, x), out=out) is out
    assert (bits(memory[::2]) == bits(want)).all() and not memory[1::2].any()
    # Inputs that lie, results of a shape of their own.
    assert (bits(call(*arguments(function, t, x))) == bits(want)).all()


def elements_overlap(array):
    """Whether two elements of array share a byte, by listing them all."""
    starts = [sum(i * s for i, s in zip(index, array.strides))
              for index in np.ndindex(*array.shape)]
    cells = [start + byte for start in starts for byte in range(array.itemsize)]
    return len(set(cells)) < len(cells)


# (shape, strides) of views of one block: plain, reversed, transposed, with
# axes of one element (NumPy gives them any stride) and overlapping ones.
LAYOUTS = [((N,), (8,)), ((N,), (-8,)), ((4, 6), (48, 8)), ((4, 6), (8, 32)), ((N, 1), (8, 0)),
           ((1, N), (0, 8)), ((4, 1, 6), (48, 7, 8)), ((N,), (0,)), ((N,), (4,)),
           ((N // 2, 2), (8, 8)), ((4, 6), (8, 24)), ((2, 3, 4), (8, 16, 48))]


@pytest.mark.parametrize("shape, strides", LAYOUTS)
def test_out_overlapping_itself_is_told_from_out_that_does_not(shape, strides):
    memory = np.zeros(1024)
    start = memory[512:]
    view = np.lib.stride_tricks.as_strided(start, shape, strides, writeable=True)
    # Exact on these, whose elements overlap or lie apart in every way
    # the test can tell.
    assert kt38if._overlaps_itself(view) == elements_overlap(view)
