"""The first call of a process, which loads the library and the array loop:
made by many threads at once, forked in the middle of, and interrupted by a
signal handler that calls the package itself.  Each runs in a fresh
interpreter, whose first call it is."""

import os
import signal
import subprocess
import sys
import textwrap

import pytest


def run(program, patience, *arguments):
    """program's output in a fresh interpreter, which must exit 0; one that
    hangs past the patience for what takes a second at most is killed."""
    try:
        finished = subprocess.run([sys.executable, "-c", textwrap.dedent(program), *arguments],
                                  capture_output=True, text=True, timeout=patience(60),
                                  check=False)
    except subprocess.TimeoutExpired as expired:
        pytest.fail(f"hung: no end within {expired.timeout:.0f} s; it wrote {expired.stdout!r}")
    assert finished.returncode == 0, finished.stdout + finished.stderr
    return finished.stdout


# Sixteen threads make their first Library() behind a barrier, each a
# millisecond after the one before.  Every look at the loaded loop lets the
# other threads run (the array loop file's attributes are read slowly), as
# the foreign calls of the load do, so that a thread that comes while
# another loads would find a half-loaded loop if there were one.
CONCURRENT = """
    import threading, time
    import numpy as np
    import kt38if
    from kt38if import _array_loop, _loading

    class Slow:
        def __init__(self, library):
            self._library = library
        def __getattr__(self, name):
            time.sleep(0.001)
            return getattr(self._library, name)

    load_file = _loading.load_file
    def slowly(path, what="library", functions=None):
        library = load_file(path, what, functions)
        return Slow(library) if what == "array loop" else library
    _loading.load_file = slowly

    THREADS = 16
    together = threading.Barrier(THREADS)
    results, errors = [], []
    def first(k):
        together.wait()
        time.sleep(0.001 * k)
        try:
            library = kt38if.Library()
            results.append((library.vectorised,
                            library.viscosity(np.full(4, 300.0), [0.79, 0.21]).tobytes()))
        except BaseException as error:
            errors.append(repr(error))
    threads = [threading.Thread(target=first, args=(k,)) for k in range(THREADS)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    assert not errors, errors
    assert len(results) == THREADS and len(set(results)) == 1, results
    print(results[0][0])
"""


def test_threads_making_their_first_call_at_once_each_get_the_whole_loop(patience):
    assert run(CONCURRENT, patience) == "True\n"


# What the first calls import: nothing, as an import under way when
# another thread forks leaves its lock held in the child.  The library is
# found in its default places, as the install tree records them.
IMPORTS = """
    import os, sys
    import numpy as np
    import kt38if

    class Recorder:
        asked = []
        def find_spec(self, name, path=None, target=None):
            self.asked.append(name)
            return None

    sys.meta_path.insert(0, Recorder())
    kt38if.viscosity(300.0, [0.79, 0.21])
    kt38if.Library().heat_capacity(np.full(1 << 17, 300.0), [0.79, 0.21], workers=2,
                                   out=np.empty(1 << 17))
    print(Recorder.asked)
"""


def test_the_first_calls_import_nothing(patience, monkeypatch):
    monkeypatch.delenv("KT38IF_LIBRARY", raising=False)
    assert run(IMPORTS, patience) == "[]\n"


# The first call runs on a thread while the main thread forks: at a set
# delay, or while the call holds a lock of the load, where it waits for the
# fork (in the library's load, which Library() runs holding the shared
# Library's lock; in the checks, which run holding the loaded files' lock
# too).  The child makes calls of its own (the shared Library, one of its
# own, a call on the pool) and must end; the parent kills a child that does
# not end within the patience given.
FORK = """
    import os, sys, threading, time
    import numpy as np
    import kt38if
    from kt38if import _loading

    when, patience = sys.argv[1], float(sys.argv[2])
    inside, forked = threading.Event(), threading.Event()

    def pausing(function):
        def paused(*arguments):
            inside.set()
            forked.wait(patience)
            return function(*arguments)
        return paused

    load, check = _loading.load, _loading._check
    if when == "library":
        _loading.load = pausing(load)
    elif when == "checks":
        _loading._check = pausing(check)
    first = threading.Thread(target=kt38if.viscosity, args=(300.0, [0.79, 0.21]))
    first.start()
    if when.endswith("ms"):
        time.sleep(float(when[:-2]) / 1000)
    else:
        assert inside.wait(patience), "the first call never paused"
    child = os.fork()
    if child == 0:
        status = 4
        try:
            _loading.load, _loading._check = load, check
            own = kt38if.Library().heat_capacity(300.0, [0.79, 0.21])
            shared = kt38if.heat_capacity(np.full(1 << 17, 300.0), [0.79, 0.21], workers=2)
            status = 0 if (shared == own).all() else 2
        finally:
            os._exit(status)
    forked.set()
    first.join()
    deadline = time.monotonic() + patience
    while time.monotonic() < deadline:
        done, status = os.waitpid(child, os.WNOHANG)
        if done:
            sys.exit(os.waitstatus_to_exitcode(status))
        time.sleep(0.01)
    os.kill(child, 9)
    os.waitpid(child, 0)
    print("the child hung")
    sys.exit(3)
"""


@pytest.mark.skipif(not hasattr(os, "fork"), reason="no fork here")
@pytest.mark.parametrize("when", ["library", "checks", "0ms", "0.5ms", "2ms"])
def test_a_child_forked_during_the_first_call_makes_calls_of_its_own(patience, when):
    run(FORK, patience, when, str(patience(20)))


# A handler of SIGALRM, 10,000 times a second, that calls the package while
# the main thread makes its first call; the handler does not interrupt
# itself.
HANDLER = """
    import signal
    import numpy as np
    import kt38if

    calls = {"during the load": 0, "after": 0}
    busy = [False]
    def handler(signum, frame):
        if busy[0]:
            return
        busy[0] = True
        try:
            loading = kt38if._shared is None
            assert kt38if.viscosity(300.0, [0.79, 0.21]) > 0
            calls["during the load" if loading else "after"] += 1
        finally:
            busy[0] = False

    signal.signal(signal.SIGALRM, handler)
    signal.setitimer(signal.ITIMER_REAL, 1e-4, 1e-4)
    first = kt38if.viscosity(np.full(1 << 10, 300.0), [0.79, 0.21])
    while calls["after"] < 10:
        signal.pause()
    signal.setitimer(signal.ITIMER_REAL, 0)
    assert (first == kt38if.viscosity(300.0, [0.79, 0.21])).all()
    print(calls["during the load"] > 0)
"""


@pytest.mark.skipif(not hasattr(signal, "setitimer"), reason="no interval timer here")
def test_a_signal_handler_may_call_the_package_during_the_first_load(patience):
    assert run(HANDLER, patience) == "True\n"
