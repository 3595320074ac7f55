"""Every Python test, its set-up and tear-down included, ends within
SECONDS_PER_TEST: one that waits on a file (a FIFO in a library's place,
say) dumps every thread's stack and exits with status 1 instead of
hanging."""

import faulthandler

import pytest

SECONDS_PER_TEST = 120


@pytest.hookimpl(hookwrapper=True)
def pytest_runtest_protocol(item, nextitem):
    faulthandler.dump_traceback_later(SECONDS_PER_TEST, exit=True)
    try:
        yield
    finally:
        faulthandler.cancel_dump_traceback_later()
