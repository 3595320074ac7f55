"""The worker threads that array calls with workers= share: made on first
use, as many as the largest call has asked for, and kept for the process,
as numexpr and BLAS keep theirs.

A call is a job of chunks, numbered 0 to count - 1.  The calling thread
offers the job to as many workers as it may use and takes chunks itself
too; whoever is free takes the next chunk, so a worker busy with another
call's job, or one that could not be started, leaves its share to the
others and to the caller.  The call returns, or raises, only once no
thread runs a chunk of it: the first exception of any chunk is raised in
the caller, and a KeyboardInterrupt stops every thread at its next chunk
while the caller keeps waiting, interrupted again or not.

A child made by fork has none of its parent's threads: it starts a pool of
its own on first use.  At interpreter exit the idle workers are told to
stop and joined.
"""

import atexit
import os
import queue
import threading


class _Job:
    """The chunks of one call and who has taken them."""

    def __init__(self, work, count):
        self._work = work
        self._count = count
        self._next = 0
        self._running = 0
        self._stopped = False
        self.error = None
        self._changed = threading.Condition(threading.Lock())

    def _take(self):
        with self._changed:
            if self._stopped or self._next >= self._count:
                return None
            chunk = self._next
            self._next += 1
            self._running += 1
            return chunk

    def _finished(self, error):
        with self._changed:
            self._running -= 1
            if error is not None and self.error is None:
                self.error = error
                self._stopped = True
            self._changed.notify_all()

    def run(self):
        """Takes chunks until none is left, or the job is stopped."""
        while True:
            chunk = self._take()
            if chunk is None:
                return
            error = None
            try:
                self._work(chunk)
            except BaseException as raised:  # raised in the caller, KeyboardInterrupt too
                error = raised
            self._finished(error)

    def stop(self):
        """No thread takes a chunk of this job any more."""
        with self._changed:
            self._stopped = True

    def wait(self):
        """Until every chunk is done or the job is stopped, and no thread
        runs one of its chunks."""
        with self._changed:
            while self._running > 0 or (not self._stopped and self._next < self._count):
                self._changed.wait()


class _Pool:
    def __init__(self):
        self._lock = threading.Lock()
        self._jobs = queue.SimpleQueue()
        self._threads = []

    def _serve(self):
        while True:
            job = self._jobs.get()
            if job is None:
                return
            job.run()

    def offer(self, job, helpers):
        """Offers job to `helpers` workers, starting those that are
        missing; fewer where a thread cannot be started."""
        with self._lock:
            while len(self._threads) < helpers:
                thread = threading.Thread(target=self._serve, name="kt38if worker", daemon=True)
                try:
                    thread.start()
                except RuntimeError:
                    break  # no more threads for this process: the others and the caller compute
                self._threads.append(thread)
            for _ in range(min(helpers, len(self._threads))):
                self._jobs.put(job)

    def threads(self):
        with self._lock:
            return list(self._threads)

    def close(self):
        with self._lock:
            threads, self._threads = self._threads, []
            for _ in threads:
                self._jobs.put(None)
        for thread in threads:
            thread.join(timeout=1.0)


_pool = _Pool()


def run(work, count, threads):
    """work(k) for k in range(count) on at most `threads` threads, the
    calling one included; returns when all are done, or raises the first
    exception any of them raised, once no thread runs one any more."""
    job = _Job(work, count)
    if threads > 1 and count > 1:
        _pool.offer(job, min(threads, count) - 1)
    interrupt = None
    try:
        job.run()
    except BaseException:
        job.stop()
        raise
    finally:
        # Nothing returns or raises while a worker may still write into the
        # call's arrays, however often the caller is interrupted.
        while True:
            try:
                job.wait()
                break
            except KeyboardInterrupt as raised:
                job.stop()
                interrupt = interrupt or raised
    error = interrupt or job.error
    if error is not None:
        raise error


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
