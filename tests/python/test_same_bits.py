"""python3 -m kt38if.same_bits: the digest a user can check on any machine,
held to the one every platform's suite prints, and its verdict on a library
that computes something else.

Environment: KT38IF_PLANTED_LIBRARY names a library that answers 666 to
every call.
"""

import json
import os
import subprocess
import sys
from pathlib import Path

import pytest

from kt38if import same_bits
from kt38if._routines import ROUTINES

# What every platform's suite is held to, read from the routine table.
EXPECTED = json.loads((Path(__file__).resolve().parents[2] / "src" / "routines.json").read_text(
    encoding="utf-8"))["same_bits"]


def run(*arguments):
    return subprocess.run([sys.executable, "-m", "kt38if.same_bits", *arguments],
                          capture_output=True, text=True, timeout=120, check=False)


def test_the_library_gives_the_digest_of_every_platform():
    # The digest the C++ and JavaScript suites hold every build to.
    assert (same_bits.EXPECTED_DIGEST, same_bits.EXPECTED_RESULTS) == (
        int(EXPECTED["digest"], 16), EXPECTED["results"])
    done = run()
    assert done.returncode == 0, done.stderr
    assert (f"digest {EXPECTED['digest']} over {EXPECTED['results']} results, the same bits"
            in done.stdout)


def test_the_states_are_those_of_the_native_suite():
    temperature_k, x = same_bits.fixed_states()
    # The two species' molecular weights, then every other routine's result
    # for each state.
    states = (EXPECTED["results"] - 2) // (len(ROUTINES) - 1)
    assert temperature_k.shape == (states,) and x.shape == (states, 2)
    # The first std::mt19937_64 outputs for the default seed 5489, as the
    # C++ standard gives the 10000th: 9981545732273789042.
    generator = same_bits._mt19937_64(5489)
    for _ in range(9999):
        generator()
    assert generator() == 9981545732273789042


def test_another_result_is_reported_as_such():
    planted = os.environ.get("KT38IF_PLANTED_LIBRARY")
    if not planted:
        pytest.skip("KT38IF_PLANTED_LIBRARY names no library")
    done = run(planted)
    assert done.returncode == 1, done.stderr
    assert "NOT the same bits" in done.stdout


@pytest.mark.parametrize("arguments, message", [
    (["/nonexistent/libkt38if.so.1"], "kt38if.same_bits: "),
    (["a", "b"], "usage: python3 -m kt38if.same_bits [LIBRARY]"),
])
def test_no_library_or_a_bad_command_is_status_2(arguments, message):
    done = run(*arguments)
    assert done.returncode == 2
    assert done.stderr.startswith(message) and done.stderr.count("\n") == 1
