#!/usr/bin/env python3
"""Runs the search-order cases of cases.txt against one tool.

    run_cases.py table GOOD PLANTED INCOMPLETE LIBRARY_DIRS PROGRAM [EMULATOR...]
    run_cases.py python GOOD PLANTED INCOMPLETE LIBRARY_DIRS PACKAGE_DIR PYTHON

GOOD is the library the build made, PLANTED the stand-in that answers 666,
INCOMPLETE a library without the routines, whose initialiser writes a line
to standard error as it is loaded.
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

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "support"))
import patience  # noqa: E402 (beside the tests, not a package)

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

    def __init__(self, kind, libraries, where, runner, root, case):
        self.kind, self.root = kind, root
        self.good, self.planted, self.incomplete = libraries
        self.windows = self.good.name.endswith(".dll")
        self.name = "kt38if.dll" if self.windows else "libkt38if.so.1"
        self.runner = runner
        here = root / "here"
        if case["environment"].get("cwd") == "deep":
            # A current folder longer than a first guess at its length.
            here = here.joinpath(*["d" * 100] * 3)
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
        if place == "inside_file":
            return self.places["sub"] / self.name / self.name
        if place == "renamed":
            return self.places["sub"] / "renamed-library.bin"
        return self.places[place] / self.name

    def argument(self, asks):
        return {"-": None, "sub": f"sub/{self.name}", "bare": self.name,
                "missing": f"missing/{self.name}", "renamed": "sub/renamed-library.bin",
                "inside_file": f"sub/{self.name}/{self.name}",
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
            elif variable in ("cwd", "proc"):
                pass  # the current folder's place, and how the tool runs
            elif variable == "KT38IF_LIBRARY":
                environment[variable] = {"": "", "var": f"../elsewhere/{self.name}",
                                         "missing": f"missing/{self.name}"}[value]
        return environment

    def run(self, argument, environment, timeout, fake_proc=False):
        """(outcome, text): outcome 'loaded' with text 'PATH VALUE', 'failed'
        with the message, or a problem."""
        if self.kind == "table":
            command = self.command + ["--from", "300", "--to", "300"]
            if argument is not None:
                command += ["--lib", argument]
        else:
            command = self.command + ([argument] if argument is not None else [])
        if fake_proc:
            command = FAKE_PROC + command
        try:
            result = subprocess.run(command, cwd=self.places["here"], env=environment,
                                    capture_output=True, text=True, errors="replace",
                                    timeout=timeout, check=False)
        except subprocess.TimeoutExpired:
            return "hung", (f"timed out: no end within {timeout:.0f} s "
                            f"(patience {patience.factor():.1f})")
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


# The command in a mount namespace of its own whose /proc is a tmpfs, with a
# /proc/self of its own making.
FAKE_PROC = ["unshare", "--map-root-user", "--mount", "sh", "-c",
             'mount -t tmpfs fake /proc && mkdir -p /proc/self/fd && exec "$@"', "sh"]


def can_fake_proc():
    try:
        return subprocess.run(FAKE_PROC + ["true"], capture_output=True,
                              timeout=patience.limit_s(20),
                              check=False).returncode == 0
    except (OSError, subprocess.TimeoutExpired):
        return False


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
            if content == "good~incomplete":
                swap = LinkSwapper(target, tool.good, tool.incomplete)
                continue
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


class LinkSwapper(Swapper):
    """Points a symbolic link at the target to the library and to a file
    the checks refuse in turn, each by rename, until stopped."""

    def __init__(self, target, good, refused):
        threading.Thread.__init__(self, daemon=True)
        self.target = target
        self.stopping = threading.Event()
        self.files = [target.with_name("good.bin"), target.with_name("refused.bin")]
        shutil.copy2(good, self.files[0])
        shutil.copy2(refused, self.files[1])
        target.symlink_to(self.files[0])

    def run(self):
        link = self.target.with_name(self.target.name + ".link")
        while not self.stopping.is_set():
            for file in self.files:
                link.symlink_to(file)
                os.replace(link, self.target)


def check(tool, case, timeout, race_runs):
    """The problems of one case, as lines."""
    swap = lay_out(tool, case["files"])
    environment = tool.environment(case)
    argument = tool.argument(case["asks"])
    expect = case["expect"]
    runs = 1
    if swap:
        swap.start()
        # A link swap is the race a Windows loader by path loses, and only
        # now and then: as many runs under an emulator as natively.
        runs = RACE_RUNS if isinstance(swap, LinkSwapper) else race_runs
    problems = []
    try:
        for _ in range(runs):
            outcome, text = tool.run(argument, environment, timeout,
                                     case["environment"].get("proc") == "tmpfs")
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
        # A link swapped while the tool runs names the file it then led to.
        real = os.path.normpath if case["files"][place] == "good~incomplete" else os.path.realpath
        wanted = f"{real(tool.file(place))} {tool.answer(case['files'][place])}"
        path, value = text.split(" ")
        got = f"{real(path)} {value}"
        return [] if got == wanted else [f"loaded {text}, expected {wanted}"]
    named = expect[expect.index("fails") + 1:]
    problems = []
    for place in named:
        if place.startswith(":"):
            phrase = place[1:].replace("_", " ")
            problems += [] if phrase in text else [f"the message does not say {phrase!r}: {text}"]
            continue
        if place == "variable":
            if not text.endswith(" (from KT38IF_LIBRARY)"):
                problems.append(f"the message does not end naming KT38IF_LIBRARY: {text}")
            continue
        if place == "how":
            hints = ["KT38IF_LIBRARY", "--lib" if tool.kind == "table" else "Library("]
            problems += [f"the message does not say {hint!r}: {text}" for hint in hints
                         if hint not in text]
            continue
        paths = [tool.file(place)] if place != "libdir" else [d / tool.name for d in tool.libdirs]
        for path in paths:
            if max(text.count(str(path)), text.count(wine_form(path))) != 1:
                problems.append(f"the message does not name {path} once: {text}")
    return problems


def main():
    if len(sys.argv) < 7 or sys.argv[1] not in ("table", "python"):
        sys.exit(__doc__)
    kind, where = sys.argv[1], sys.argv[5]
    libraries = [Path(argument) for argument in sys.argv[2:5]]
    runner = sys.argv[6:]
    emulated = kind == "table" and len(runner) > 1
    timeout = patience.limit_s(120 if emulated else 20)
    failed = 0
    fake_proc = None
    for case in read_cases():
        with tempfile.TemporaryDirectory() as folder:
            tool = Tool(kind, libraries, where, runner, Path(folder), case)
            if case["environment"].get("proc") == "tmpfs":
                if tool.windows:
                    print(f"skipped {case['name']}: Linux's /proc", flush=True)
                    continue
                if os.environ.get("KT38IF_SANITIZED"):
                    # The sanitizer's runtime reads /proc itself as it starts.
                    print(f"skipped {case['name']}: a sanitized program needs /proc", flush=True)
                    continue
                fake_proc = can_fake_proc() if fake_proc is None else fake_proc
                if not fake_proc:
                    print(f"skipped {case['name']}: no mount namespace here", flush=True)
                    continue
            if case["environment"].get("cwd") == "deep" and tool.windows:
                # Wine starts no program in a folder past MAX_PATH.
                print(f"skipped {case['name']}: a folder past MAX_PATH", flush=True)
                continue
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
