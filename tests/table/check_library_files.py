#!/usr/bin/env python3
"""The table program against crafted library files, each made at test time
by craft_library.py: what --version and a normal run must say of each, in
bounded memory (the program runs under a 512 MiB address-space limit where
it runs natively) and bounded time (a limit of CPU seconds, which a check
that reads without one budget over all its tables overruns by hours).

    check_library_files.py [--no-address-space-limit] CRAFT elf|pe MACHINE PROGRAM [EMULATOR...]

A sanitized build runs without the limit: its runtime reserves terabytes of
shadow memory at start.
"""

import re
import resource
import subprocess
import sys
import tempfile
from pathlib import Path

ADDRESS_SPACE = 512 << 20
# Each check takes milliseconds; an emulator's start takes a few seconds.
CPU_SECONDS = 5
EMULATED_CPU_SECONDS = 20
NOT_A_LIBRARY = r"is not a kt38if library \(it lacks the routine KT38IF_\w+"
NOT_A_LIBRARY_NAMED = r"is not a kt38if library \(it lacks the routine {}\b"
OTHER_KIND = r"cannot load library \S+: an? \w+ file for another kind of processor"
DAMAGED = r"cannot load library \S+: truncated or damaged"

# variant: (what --version prints after the program's line or its error,
#           what a normal run's error says, or None where the checks pass and
#           the system loader judges the file; SAME: the same error, found
#           before anything is loaded).
SAME = "same"
ELF_CASES = {
    "good": (r"library \S+c_good: version 1\.3\.0$", None),
    "version_32": (r": version 1{32}$", None),
    "version_33": (r"not a kt38if library \(its version is longer than 32 characters\)", None),
    "version_plus": (r": version 1\.3\.0\+deb12u1$", None),
    # Every name starts with KT38IF_PUMOLWTS, and is none of the routines.
    "huge_names": (NOT_A_LIBRARY_NAMED.format("KT38IF_PUMOLWTS"), SAME),
    "headers_past_end": (r"truncated or damaged \(its program headers reach past the end",
                         r"truncated or damaged \(its program headers reach past the end"),
    "many_symbols": (r"not a kt38if library \(its symbol table has more than 65536 entries\)",
                     SAME),
    "big_endian": (OTHER_KIND, OTHER_KIND),
    "class_32": (OTHER_KIND, OTHER_KIND),
    "other_machine": (OTHER_KIND, OTHER_KIND),
    "local": (NOT_A_LIBRARY + " as a defined global function", SAME),
    "undefined": (r"lacks the routine KT38IF_PUGVISC as a defined global function", SAME),
    "object": (r"lacks the routine KT38IF_PUGENTHM as a defined global function", SAME),
    "note_wraps": (DAMAGED, DAMAGED),
    "note_past_end": (DAMAGED, DAMAGED),
    "descsz_past_end": (r"not a kt38if library \(it carries no version\)", None),
    "many_symbol_tables": (NOT_A_LIBRARY, SAME),
    "many_note_segments": (r"not a kt38if library \(it carries no version\)", None),
    # Only a note of type 1 is the version, in whichever note segment.
    "other_note_type": (r": version 1\.3\.0$", None),
    "version_not_last": (r": version 1\.3\.0$", None),
    # The system loader reads the dynamic section where it is mapped.
    "dynamic_inside": (r": version 1\.3\.0$", None),
    "dynamic_outside": (r"truncated or damaged \(its dynamic section lies outside every loadable",
                        SAME),
    "dynamic_twice": (r"truncated or damaged \(it has more than one dynamic section", SAME),
    # The largest file taken, and one byte more.
    "size_64_mib": (r": version 1\.3\.0$", None),
    "size_past_64_mib": (r"larger than 64 MiB", SAME),
}
MANY_SECTIONS = r"not a kt38if library \(it has more than 96 sections\)"
PE_CASES = {
    # FILEVERSION 1,2,3,4: major and minor from the first double word, the
    # patch from the high word of the second.
    "good": (r"library \S+c_good: version 1\.2\.3$", r"cannot load library \S+c_good: [^%]*$"),
    "huge_names": (NOT_A_LIBRARY_NAMED.format("KT38IF_PUMOLWTS"), SAME),
    "many_names": (r"not a kt38if library \(its export table has more than 65536 names\)", SAME),
    "other_machine": (OTHER_KIND, OTHER_KIND),
    "truncated": (DAMAGED, DAMAGED),
    # The most sections the system loads, and one more.
    "sections_96": (NOT_A_LIBRARY_NAMED.format("KT38IF_PUMOLWTS"), SAME),
    "sections_97": (MANY_SECTIONS, MANY_SECTIONS),
    "many_sections": (MANY_SECTIONS, MANY_SECTIONS),
}
SPARSE = r"cannot load library \S+sparse: larger than 64 MiB"


def limited(emulated):
    """The limits of one run, set in the child before it starts."""
    def limit():
        seconds = EMULATED_CPU_SECONDS if emulated else CPU_SECONDS
        resource.setrlimit(resource.RLIMIT_CPU, (seconds, seconds + 1))
        if not emulated and not UNLIMITED:
            resource.setrlimit(resource.RLIMIT_AS, (ADDRESS_SPACE, ADDRESS_SPACE))
    return limit


def run(command, emulated):
    try:
        result = subprocess.run(command, capture_output=True, text=True, errors="replace",
                                timeout=300 if emulated else 30, check=False,
                                preexec_fn=limited(emulated))
    except subprocess.TimeoutExpired:
        return None, "", "timed out"
    return result.returncode, result.stdout, result.stderr.replace("\r", "")


def check(command, emulated, version_wanted, run_wanted):
    problems = []
    status, out, err = run(command[:-2] + ["--version"] + command[-2:], emulated)
    shown = (out.splitlines()[1:] or [""])[0] if status == 0 else err.strip()
    wanted_status = 0 if ": version " in version_wanted else 1
    if status != wanted_status or not re.search(version_wanted, shown):
        problems.append(f"--version: status {status}, {shown!r}; expected {version_wanted!r}")
    if run_wanted == SAME:
        run_wanted = version_wanted
    if run_wanted is not None:
        status, out, err = run(command, emulated)
        if status != 1 or out or not re.search(run_wanted, err.strip()) or err.count("\n") != 1:
            problems.append(f"run: status {status}, {err.strip()!r}; expected {run_wanted!r}")
    return problems


UNLIMITED = "--no-address-space-limit" in sys.argv[1:2]


def main():
    arguments = sys.argv[2:] if UNLIMITED else sys.argv[1:]
    if len(arguments) < 4:
        sys.exit(__doc__)
    craft, kind, machine, program = arguments[:4]
    emulator = arguments[4:]
    emulated = bool(emulator)
    cases = ELF_CASES if kind == "elf" else PE_CASES
    failed = 0
    with tempfile.TemporaryDirectory() as folder:
        sparse = Path(folder, "sparse")
        with open(sparse, "wb") as file:
            file.truncate(64 << 30)
        files = {"sparse": (sparse, SPARSE, SPARSE)}
        for variant, (version_wanted, run_wanted) in cases.items():
            path = Path(folder, f"c_{variant}")
            subprocess.run([sys.executable, craft, kind, variant, machine, str(path)], check=True)
            files[variant] = (path, version_wanted, run_wanted)
        for variant, (path, version_wanted, run_wanted) in files.items():
            command = emulator + [program, "--lib", str(path)]
            if emulated and kind == "pe":
                # Wine takes a Unix path as one on its drive Z:.
                command[-1] = "Z:" + str(path).replace("/", "\\")
            problems = check(command, emulated, version_wanted, run_wanted)
            failed += bool(problems)
            print(("FAILED " if problems else "ok ") + variant, *problems, sep="\n  ", flush=True)
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
