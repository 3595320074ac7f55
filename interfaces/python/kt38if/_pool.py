"""The worker threads that array calls with workers= share: made on first
use, as many as the largest call has asked for, and kept for the process,
as numexpr and BLAS keep theirs.

A call (_Call) is cut into chunks, numbered 0 to count - 1.  The calling
thread offers the call to as many workers as it may use and takes chunks
itself too; each thread takes the next chunk until none is left or the call
stops, so a worker busy with another call, or one that could not be
started, leaves its share to the others and to the caller.  A worker holds
the call, and through it every array the call reads or writes, while it
runs it.  The call returns, or raises, only once no worker touches any of
them: the first exception of any thread is raised in the caller, and a
KeyboardInterrupt stops every thread at its next chunk while the caller
waits in one foreign call that no signal handler interrupts.

A worker runs its chunks with the caller's floating-point control
(flush-to-zero, denormals-are-zero, the rounding direction), so that the
values have the bits the caller would get, whoever started the thread.

A child made by fork has none of its parent's threads: it starts a pool of
its own on first use.  At interpreter exit every call still running stops
and raises, and the workers, each done with its chunk, are waited for.
"""

import _thread
import atexit
import ctypes
import itertools
import os
import queue
import time
import weakref

from . import _array_loop


# How long exit waits for the workers' chunks, all together.
_LONGEST_EXIT_SECONDS = 1.0


class _Call:
    """The chunks of one call, the arrays they touch and its workers'
    marks."""

    def __init__(self, work, count, arrays, workers):
        self.work = work
        self.count = count
        self.arrays = arrays
        self.chunks = itertools.count()
        # True once the call stops, never false again.
        self.stopped = False
        # True when the interpreter's exit stopped it.
        self.exiting = False
        self.errors = []
        self.workers = workers
        # Worker k's mark, 1 while it may touch the arrays (array_loop.h).
        self.marks = (ctypes.c_int64 * max(workers, 1))()
        self.marks_address = ctypes.addressof(self.marks)
        self.mark, self.wait, fp_control, self.set_fp_control = _array_loop.load()[4:8]
        # The caller's floating-point control (flush-to-zero, the rounding),
        # which its workers take for their chunks: a thread keeps its own,
        # whoever started it.
        self.fp_control = fp_control() if workers else 0

    def take_chunks(self):
        work, count = self.work, self.count
        # next() of a count is atomic: each chunk goes to one thread.
        for chunk in self.chunks:
            if self.stopped or chunk >= count:
                return
            work(chunk)

    def serve(self, worker):
        """Worker `worker`'s part: chunks until none is left or the call
        stops; an exception stops the call, which raises it."""
        if not 0 <= worker < self.workers:
            # Its mark would lie past the call's marks, and the caller would
            # not wait for it.
            raise AssertionError(f"a call of {self.workers} workers offered to worker {worker}")
        mark = self.marks_address + worker * ctypes.sizeof(ctypes.c_int64)
        # Marked before it reads stopped: the caller, which sets stopped
        # before it waits, either waits for this worker or has it stop here.
        self.mark(mark, 1)
        try:
            # Each call sets it: nothing else the thread runs computes.
            self.set_fp_control(self.fp_control)
            self.take_chunks()
        except BaseException as error:  # the caller raises it
            self.errors.append(error)
            self.stopped = True
        finally:
            self.mark(mark, 0)

    def run(self, pool):
        try:
            pool.offer(self)
            self.take_chunks()
        finally:
            # CPython (3.10 on) runs a signal handler, which may raise
            # KeyboardInterrupt, only after a call and on a jump back, and
            # neither comes before the wait's call, inside which none runs:
            # however often the caller is interrupted, no worker touches the
            # arrays once it returns.
            self.stopped = True
            self.wait(self.marks_address, self.workers)
        if self.exiting:
            _never_return()
        if self.errors:
            raise self.errors[0]


def _never_return():
    """The caller of a call that the interpreter's exit stopped: a daemon
    thread (exit joins the others before it stops any call), which the
    interpreter ends as it shuts down.  Returning would hand back a partial
    result; raising would print a traceback while the interpreter shuts
    down, and a thread writing to standard error then can make CPython
    abort ("could not acquire lock").  So it waits, outside the GIL, for
    what never comes."""
    never = _thread.allocate_lock()
    never.acquire()
    while True:
        never.acquire()


class _Worker:
    """A pool thread, alive while its lock is held."""

    def __init__(self):
        self.running = _thread.allocate_lock()

    def is_alive(self):
        return self.running.locked()


class _Pool:
    def __init__(self):
        # Reentrant: a signal handler may make a call while its thread
        # offers one.
        self._lock = _thread.RLock()
        self._calls = queue.SimpleQueue()
        self._threads = []
        # The calls offered and not yet returned, which exit stops: weak,
        # as a call removing itself would be a call after the wait, where
        # a KeyboardInterrupt may come first.
        self.running = weakref.WeakSet()

    def _serve(self, worker):
        try:
            while True:
                offered = self._calls.get()
                if offered is None:
                    return
                call, slot = offered
                # Not held while idle: the call's arrays are freed once it
                # has returned.
                del offered
                call.serve(slot)
                del call
        finally:
            worker.running.release()

    def offer(self, call):
        """Offers call to its workers, starting the threads that are
        missing; fewer where a thread cannot be started."""
        with self._lock:
            self.running.add(call)
            while len(self._threads) < call.workers:
                worker = _Worker()
                worker.running.acquire()
                try:
                    # One call that starts the thread or raises, where
                    # threading.Thread.start, interrupted inside, can leave
                    # a thread started that the pool does not know.
                    _thread.start_new_thread(self._serve, (worker,))
                except RuntimeError:
                    break  # no more threads for this process: the others and the caller compute
                self._threads.append(worker)
            for slot in range(min(call.workers, len(self._threads))):
                self._calls.put((call, slot))

    def threads(self):
        with self._lock:
            return list(self._threads)

    def close(self):
        """At exit: the calls still running (made by daemon threads) stop,
        and their callers wait until the interpreter ends them, so that
        each worker ends once its chunk is done; all are waited for
        together, a second at most should a routine never return."""
        with self._lock:
            threads, self._threads = self._threads, []
            for call in list(self.running):
                call.exiting = True
                call.stopped = True
            for _ in threads:
                self._calls.put(None)
        deadline = time.monotonic() + _LONGEST_EXIT_SECONDS
        for worker in threads:
            if worker.running.acquire(timeout=max(0.0, deadline - time.monotonic())):
                worker.running.release()


_pool = _Pool()


def run(work, count, threads, arrays=()):
    """work(k) for k in range(count) on at most `threads` threads, the
    calling one included, which hold arrays meanwhile; returns when all are
    done, or raises the first exception any of them raised, once no thread
    runs one any more."""
    workers = min(threads, count) - 1 if threads > 1 and count > 1 else 0
    _Call(work, count, arrays, workers).run(_pool)


def workers():
    """The pool's threads, for the tests."""
    return _pool.threads()


def _forget():
    """In a child made by fork: the parent's threads are not there."""
    global _pool
    _pool = _Pool()


if hasattr(os, "register_at_fork"):
    os.register_at_fork(after_in_child=_forget)
atexit.register(lambda: _pool.close())
