#!/usr/bin/env python3
"""Runs the search-order cases of cases.txt against one tool.

    run_cases.py table GOOD PLANTED LIBRARY_DIRS PROGRAM [EMULATOR...]
    run_cases.py python GOOD PLANTED LIBRARY_DIRS PACKAGE_DIR PYTHON

GOOD is the library the build made, PLANTED the stand-in that answers 666.
LIBRARY_DIRS are the install's library folders in their order, separated by
commas.  For the table program they are relative to the program's folder
(../lib/x86_64-linux-gnu,../lib), as the build compiled them in, and
EMULATOR runs it (Wine for the Windows build).  For the Python package they
are relative to the prefix: PACKAGE_DIR is the package as the build lays it
out, which the runner copies (its sources and its array loop, never its
library) into a Debian install tree of its own,
lib/python3/dist-packages/kt38if, with an _installed.py that records the
folders relative to the package folder.
"""

import os
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
from pathlib import Path

HERE = Path(__file__).resolve().parent
# Runs of a case whose file is swapped in a loop (fewer under an emulator,
# where each run takes seconds).
RACE_RUNS = 40
EMULATED_RACE_RUNS = 8


def read_cases():
    cases = []
    for line in (HERE / "cases.txt").read_text(encoding="utf-8").splitlines():
        if not line.strip() or line.startswith("#"):
            continue
        name, files, environment, asks, expect = (part.strip() for part in line.split("|"))
        cases.append({
            "name": name,
            "files": dict(item.split("=", 1) for item in files.split()),
            "environment": dict(item.split("=", 1) for item in environment.split()),
            "asks": asks,
            "expect": expect.split(),
        })
    return cases


class Tool:
    """One tool in a fresh tree: where each place is, how to run it, what it
    reported."""

    def __init__(self, kind, good, planted, where, runner, root):
        self.kind, self.good, self.planted, self.root = kind, good, planted, root
        self.windows = good.name.endswith(".dll")
        self.name = "kt38if.dll" if self.windows else "libkt38if.so.1"
        self.runner = runner
        here = root / "here"
        places = {"here": here, "sub": here / "sub", "var": root / "elsewhere",
                  "path": root / "on_search_path", "real": here / "real"}
        dirs = [folder for folder in where.split(",") if folder]
        if kind == "table":
            program = Path(runner[0])
            bin_dir = root / "bin"
            bin_dir.mkdir(parents=True)
            shutil.copy2(program, bin_dir / program.name)
            self.command = list(runner[1:]) + [str(bin_dir / program.name)]
            places["beside"] = bin_dir
            # The program's own folder, on Windows one of them, is beside.
            self.libdirs = [Path(os.path.normpath(bin_dir / folder)) for folder in dirs]
            self.libdirs = [folder for folder in self.libdirs if folder != bin_dir]
        else:
            package = root / "lib" / "python3" / "dist-packages" / "kt38if"
            package.mkdir(parents=True)
            for entry in Path(runner[0]).iterdir():
                if entry.is_file() and not entry.name.startswith(("libkt38if.so", "kt38if.dll")):
                    shutil.copy2(entry, package / entry.name)
            self.libdirs = [root / folder for folder in dirs]
            recorded = "".join(f'"{os.path.relpath(folder, package)}", ' for folder in self.libdirs)
            (package / "_installed.py").write_text(f"LIBRARY_DIRS = ({recorded})\n")
            self.command = [runner[1], "-c", PYTHON_PROBE]
            places["beside"] = package
        # libdir: the configured libdir, the folder of the list that is not
        # <prefix>/lib (or <prefix>/lib itself); lib: <prefix>/lib where that
        # is another folder, whether or not the list holds it, in whatever
        # order.
        others = [folder for folder in self.libdirs if folder != root / "lib"]
        places["libdir"] = others[0] if others else root / "lib"
        if others:
            places["lib"] = root / "lib"
        self.places = places
        for folder in places.values():
            folder.mkdir(parents=True, exist_ok=True)
        # here/link leads to here/real/sub: link/.. is here/real, for the
        # kernel, but here as text.
        (places["real"] / "sub").mkdir()
        (here / "link").symlink_to(places["real"] / "sub")

    def file(self, place):
        if place == "missing":
            return self.places["here"] / "missing" / self.name
        if place == "renamed":
            return self.places["sub"] / "renamed-library.bin"
        return self.places[place] / self.name

    def argument(self, asks):
        return {"-": None, "sub": f"sub/{self.name}", "bare": self.name,
                "missing": f"missing/{self.name}", "renamed": "sub/renamed-library.bin",
                "dotdot": f"link/../{self.name}"}[asks]

    def environment(self, case):
        environment = dict(os.environ)
        for variable in ("KT38IF_LIBRARY", "LD_LIBRARY_PATH", "WINEPATH"):
            environment.pop(variable, None)
        if self.kind == "python":
            environment["PYTHONPATH"] = str(self.places["beside"].parent)
            environment["PYTHONDONTWRITEBYTECODE"] = "1"
        for variable, value in case["environment"].items():
            if variable == "search_path":
                folder = str(self.places[value])
                environment["LD_LIBRARY_PATH"] = folder
                environment["PATH"] = folder + os.pathsep + environment.get("PATH", "")
                environment["WINEPATH"] = wine_form(folder)
            elif variable == "KT38IF_LIBRARY":
                environment[variable] = {"": "", "var": f"../elsewhere/{self.name}",
                                         "missing": f"missing/{self.name}"}[value]
        return environment

    def run(self, argument, environment, timeout):
        """(outcome, text): outcome 'loaded' with text 'PATH VALUE', 'failed'
        with the message, or a problem."""
        if self.kind == "table":
            command = self.command + ["--from", "300", "--to", "300"]
            if argument is not None:
                command += ["--lib", argument]
        else:
            command = self.command + ([argument] if argument is not None else [])
        try:
            result = subprocess.run(command, cwd=self.places["here"], env=environment,
                                    capture_output=True, text=True, errors="replace",
                                    timeout=timeout, check=False)
        except subprocess.TimeoutExpired:
            return "hung", f"no end within {timeout} s"
        if result.returncode < 0:
            return "signal", signal.Signals(-result.returncode).name
        output, error = result.stdout, result.stderr.replace("\r", "")
        if result.returncode == 0:
            return "loaded", " ".join(self.reported(output))
        if result.returncode == 1 and error.count("\n") == 1 and (
                self.kind == "python" or error.startswith("kt38if-table: ")):
            return "failed", error.strip()
        return "unexpected", f"status {result.returncode}: {output!r} {error!r}"

    def reported(self, output):
        """The path the tool reports loading, and the mean molecular weight."""
        if self.kind == "table":
            lines = output.splitlines()
            path = lines[0].partition("(library ")[2].rstrip(")")
            value = lines[-1].split()[1]
        else:
            path, value = output.split("\n")[:2]
        return unix_form(path), str(float(value))

    def answer(self, content):
        return str(28.84 if content.startswith("good") else 666.0)


# Library(path) or Library(), its path and one routine's answer; OSError
# as status 1 and its message on one line.
PYTHON_PROBE = """
import sys
import kt38if
try:
    library = kt38if.Library(*sys.argv[1:])
except OSError as error:
    print("OSError:", str(error).replace("\\n", " "), file=sys.stderr)
    sys.exit(1)
print(library.path)
print(library.mean_molecular_weight([0.79, 0.21]))
"""


def wine_form(path):
    return "Z:" + str(path).replace("/", "\\")


def unix_form(path):
    if len(path) > 2 and path[1] == ":":
        return path[2:].replace("\\", "/")
    return path


def lay_out(tool, files):
    """Puts each place's content; returns the swapper of a good~fifo place."""
    swap = None
    for place, content in files.items():
        target = tool.file(place)
        for target in [target]:
            target.parent.mkdir(parents=True, exist_ok=True)
            if content in ("good", "good~fifo"):
                shutil.copy2(tool.good, target)
            elif content == "planted":
                shutil.copy2(tool.planted, target)
            elif content == "truncated":
                target.write_bytes(tool.good.read_bytes()[:3000])
            elif content == "folder":
                target.mkdir()
            elif content == "fifo":
                os.mkfifo(target)
            elif content == "dangling":
                target.symlink_to(target.parent / "nothing-here")
            if content == "good~fifo":
                swap = Swapper(target)
    return swap


class Swapper(threading.Thread):
    """Puts a FIFO and the library in turn at the target, each by rename,
    until stopped."""

    def __init__(self, target):
        super().__init__(daemon=True)
        self.target = target
        self.copy = target.with_name(target.name + ".copy")
        shutil.copy2(target, self.copy)
        self.stopping = threading.Event()

    def run(self):
        fifo = self.target.with_name(self.target.name + ".fifo")
        library = self.target.with_name(self.target.name + ".link")
        while not self.stopping.is_set():
            os.mkfifo(fifo)
            os.replace(fifo, self.target)
            os.link(self.copy, library)
            os.replace(library, self.target)

    def stop(self):
        self.stopping.set()
        self.join()


def check(tool, case, timeout, race_runs):
    """The problems of one case, as lines."""
    swap = lay_out(tool, case["files"])
    environment = tool.environment(case)
    argument = tool.argument(case["asks"])
    expect = case["expect"]
    runs = 1
    if swap:
        swap.start()
        runs = race_runs
    problems = []
    try:
        for _ in range(runs):
            outcome, text = tool.run(argument, environment, timeout)
            problems += judge(tool, case, expect, outcome, text)
            if problems:
                break
    finally:
        if swap:
            swap.stop()
    return problems


def judge(tool, case, expect, outcome, text):
    loads = expect[0] == "loads"
    allowed = {"loaded"} if loads else {"failed"}
    if "or" in expect:
        allowed = {"loaded", "failed"}
    if outcome not in allowed:
        return [f"{outcome}: {text}"]
    if outcome == "loaded":
        place = expect[1]
        for other in expect[2:]:
            if tool.windows and other.startswith("windows:"):
                place = other.partition(":")[2]
        wanted = f"{os.path.realpath(tool.file(place))} {tool.answer(case['files'][place])}"
        path, value = text.split(" ")
        got = f"{os.path.realpath(path)} {value}"
        return [] if got == wanted else [f"loaded {text}, expected {wanted}"]
    named = expect[expect.index("fails") + 1:]
    problems = []
    for place in named:
        if place.startswith(":"):
            phrase = place[1:].replace("_", " ")
            problems += [] if phrase in text else [f"the message does not say {phrase!r}: {text}"]
            continue
        if place == "how":
            hints = ["KT38IF_LIBRARY", "--lib" if tool.kind == "table" else "Library("]
            problems += [f"the message does not say {hint!r}: {text}" for hint in hints
                         if hint not in text]
            continue
        paths = [tool.file(place)] if place != "libdir" else [d / tool.name for d in tool.libdirs]
        for path in paths:
            if str(path) not in text and wine_form(path) not in text:
                problems.append(f"the message does not name {path}: {text}")
    return problems


def main():
    if len(sys.argv) < 6 or sys.argv[1] not in ("table", "python"):
        sys.exit(__doc__)
    kind, good, planted, where = sys.argv[1], Path(sys.argv[2]), Path(sys.argv[3]), sys.argv[4]
    runner = sys.argv[5:]
    emulated = kind == "table" and len(runner) > 1
    timeout = 120 if emulated else 20
    failed = 0
    for case in read_cases():
        with tempfile.TemporaryDirectory() as folder:
            tool = Tool(kind, good, planted, where, runner, Path(folder))
            if "lib" in case["files"] and "lib" not in tool.places:
                # Only where the install's libdir is another folder than lib.
                print(f"skipped {case['name']}: the libdir of this build is lib", flush=True)
                continue
            problems = check(tool, case, timeout,
                             EMULATED_RACE_RUNS if emulated else RACE_RUNS)
        if problems:
            failed += 1
            print(f"FAILED {case['name']}:", *problems, sep="\n  ", flush=True)
        else:
            print(f"ok {case['name']}", flush=True)
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
