#!/usr/bin/env python3
"""Runs one case of cases.txt against the table program and checks its exit
status and both output streams.

    run_case.py CASES NAME PROGRAM LIBRARY INCOMPLETE UNBOUND VERSION WORK [EMULATOR...]

LIBRARY is the library the build made (copied for {renamed}), INCOMPLETE
the library that exports the first routine only, UNBOUND one whose routines
call a function no file defines, WORK a folder of the case's own, EMULATOR
what runs the program (Wine, qemu).
"""

import re
import shlex
import shutil
import subprocess
import sys
from pathlib import Path


def read_case(cases, name):
    case, current = None, None
    for line in Path(cases).read_text(encoding="utf-8").splitlines():
        if line.startswith("#") or not line.strip():
            continue
        if line.startswith("case "):
            current = {"name": line[5:].strip()}
            if current["name"] == name:
                case = current
            continue
        key, _, value = line.strip().partition(" ")
        if current is not None:
            current[key] = value
    if case is None:
        sys.exit(f"no case {name} in {cases}")
    return case


def matches(pattern, text):
    """Python re with CMake's sense of . and $: any character, the very end."""
    if pattern.endswith("$") and not pattern.endswith("\\$"):
        pattern = pattern[:-1] + r"\Z"
    return re.search(pattern, text, re.DOTALL) is not None


def main():
    if len(sys.argv) < 9:
        sys.exit(__doc__)
    cases, name, program, library, incomplete, unbound, version, work = sys.argv[1:9]
    emulator = sys.argv[9:]
    case = read_case(cases, name)
    work = Path(work)
    shutil.rmtree(work, ignore_errors=True)
    work.mkdir(parents=True)
    renamed = work / "renamed-library.bin"
    shutil.copy2(library, renamed)
    places = {"{incomplete}": incomplete, "{unbound}": unbound, "{renamed}": str(renamed),
              "{newline}": "\n",
              "{escape}": "\x1b"}
    arguments = []
    for argument in shlex.split(case.get("args", "")):
        for placeholder, value in places.items():
            argument = argument.replace(placeholder, value)
        arguments.append(argument)
    version_pattern = re.escape(version)
    wanted = {stream: case.get(stream, "^$").replace("{version}", version_pattern)
              for stream in ("stdout", "stderr")}

    command = emulator + [program] + arguments
    if "stdout-file" in case:
        with open(case["stdout-file"], "wb") as out:
            result = subprocess.run(command, stdout=out, stderr=subprocess.PIPE, check=False)
        out_text = ""
    else:
        result = subprocess.run(command, capture_output=True, check=False)
        out_text = result.stdout.decode("utf-8", "replace")
    err_text = result.stderr.decode("utf-8", "replace")

    problems = []
    if result.returncode != int(case["status"]):
        problems.append(f"exit status {result.returncode}, expected {case['status']}")
    if not matches(wanted["stdout"], out_text):
        problems.append(f"stdout does not match {wanted['stdout']}")
    # Messages end their lines with LF alone, on Windows too.
    if "\r" in err_text:
        problems.append("stderr holds a carriage return")
    if not matches(wanted["stderr"], err_text):
        problems.append(f"stderr does not match {wanted['stderr']}")
    if "lines" in case and out_text.count("\n") != int(case["lines"]):
        problems.append(f"{out_text.count(chr(10))} lines, expected {case['lines']}")
    if "last-line" in case:
        last = out_text.strip().rpartition("\n")[2]
        if not matches(case["last-line"], last):
            problems.append(f"the last line {last!r} does not match {case['last-line']}")
    if problems:
        shown = out_text if len(out_text) <= 4000 else out_text[:4000] + f"... ({len(out_text)})"
        sys.exit(f"kt38if-table {shlex.join(arguments)}\n" + "\n".join(problems) +
                 f"\n--- stdout:\n{shown}--- stderr:\n{err_text}")


if __name__ == "__main__":
    main()
