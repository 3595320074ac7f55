#!/usr/bin/env python3
"""A library file changed while a tool reads or loads it (file_changer.cpp,
preloaded): the tool must load the bytes it checked, or stop with one line
and status 1; never die of a signal (SIGBUS from a mapping cut under it),
never run bytes it did not check (the planted library, which answers 666).

    check_changed_file.py CHANGER GOOD PLANTED table PROGRAM
    check_changed_file.py CHANGER GOOD PLANTED python PACKAGE_PARENT PYTHON
"""

import os
import shutil
import signal
import subprocess
import sys
import tempfile
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "support"))
import patience  # noqa: E402 (beside the tests, not a package)

# change: what the tool may do (loaded: the checked library's answer; or
# failed with a message holding the phrase).
CASES = {
    "truncate_at_read": ("failed", "cut while"),
    "truncate_at_load": ("loaded", None),
    "rewrite_at_load": ("loaded", None),
    "replace_at_load": ("failed", "was replaced by another file while it was loaded"),
    "redirect_at_load": ("failed", "for the sealed copy's name /proc/self/fd/"),
}

# How the changer comes in: as an audit library where it redirects names.
HOW = {"redirect_at_load": "LD_AUDIT"}

PROBE = """
import sys, kt38if
try:
    print(kt38if.Library(sys.argv[1]).mean_molecular_weight([0.79, 0.21]))
except OSError as error:
    print("OSError:", error, file=sys.stderr)
    sys.exit(1)
"""


def run(tool, arguments, library, environment):
    if tool == "table":
        command = [arguments[0], "--lib", str(library), "--csv", "--from", "300", "--to", "300"]
    else:
        environment["PYTHONPATH"] = arguments[0]
        command = [arguments[1], "-c", PROBE, str(library)]
    limit_s = patience.limit_s(60)
    try:
        result = subprocess.run(command, env=environment, capture_output=True, text=True,
                                errors="replace", timeout=limit_s, check=False)
    except subprocess.TimeoutExpired:
        return "hung", f"timed out: no end within {limit_s:.0f} s"
    if result.returncode < 0:
        return "signal", signal.Signals(-result.returncode).name
    if result.returncode == 0:
        value = result.stdout.splitlines()[-1].split(",")[1] if tool == "table" else \
            result.stdout.strip()
        return "loaded", str(float(value))
    if result.returncode == 1 and result.stderr.count("\n") == 1:
        return "failed", result.stderr.strip()
    return "unexpected", f"status {result.returncode}: {result.stdout!r} {result.stderr!r}"


def main():
    if len(sys.argv) < 6 or sys.argv[4] not in ("table", "python"):
        sys.exit(__doc__)
    changer, good, planted, tool = sys.argv[1:5]
    arguments = sys.argv[5:]
    failed = 0
    for change, (wanted, phrase) in CASES.items():
        if HOW.get(change) == "LD_AUDIT" and os.environ.get("KT38IF_SANITIZED"):
            # The changer, sanitized too, would bring a second sanitizer
            # runtime into the audit namespace, which the runtime refuses.
            print(f"skipped {change}: an audit library in a sanitized program", flush=True)
            continue
        with tempfile.TemporaryDirectory() as folder:
            library = Path(folder, "libkt38if.so.1")
            shutil.copy(good, library)
            environment = dict(os.environ, KT38IF_CHANGE=change,
                               KT38IF_CHANGED_FILE=str(library), KT38IF_CHANGE_WITH=planted,
                               PYTHONDONTWRITEBYTECODE="1",
                               # A sanitized tool's runtime need not come first.
                               ASAN_OPTIONS="verify_asan_link_order=0:" +
                               os.environ.get("ASAN_OPTIONS", ""))
            environment[HOW.get(change, "LD_PRELOAD")] = changer
            environment.pop("KT38IF_LIBRARY", None)
            outcome, text = run(tool, arguments, library, environment)
            problem = None
            if outcome != wanted:
                problem = f"{outcome}: {text}"
            elif outcome == "loaded" and text != "28.84":
                problem = f"loaded what answers {text}, not the checked library"
            elif outcome == "failed" and phrase not in text:
                problem = f"the message does not say {phrase!r}: {text}"
            failed += problem is not None
            print(f"FAILED {change}: {problem}" if problem else f"ok {change}", flush=True)
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
