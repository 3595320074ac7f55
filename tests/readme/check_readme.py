#!/usr/bin/env python3
"""The README's examples, run as printed.  Each checked block stands right
under a marker line, <!-- example: NAME -->; this script takes the block out
of README.md, builds or runs it against this build, and compares the text it
prints with the one its own comment says it prints ("prints X").  The
commands write /opt/kt38if for the unpacked archive and VERSION for the
release: the script puts a folder of its own and the version in their
place, and a sudo of its own on PATH, which runs its command as it is (the
folder is the script's).  Every fenced block that names a language (C, C++, Fortran, Python,
CMake, shell and the rest) must stand right under a marker: the example
marker, or <!-- not run: REASON --> for a block no test can run as printed,
with the reason.  Every example marker names an example this script knows.
A printed value must be the "prints" comment's text exactly, and shell
blocks run under bash -e -o pipefail.
    check_readme.py linux BUILD_DIR VERSION PYTHON
    check_readme.py windows BUILD_DIR EMULATOR...
"""

import os
import re
import subprocess
import sys
import tempfile
from pathlib import Path

SOURCE = Path(__file__).resolve().parents[2]
LINUX = ["c-host", "linux-pkg-config", "cmake-project", "cmake-build", "fortran-host",
         "fortran-build", "python", "python-dask"]
WINDOWS = ["windows-load-by-name"]
# Run by the wasm leg: tests/wasm/npm_install.test.mjs installs the npm
# package and runs it in Node and in Chromium.
WASM = ["javascript", "javascript-cjs"]


def fail(message):
    sys.exit(f"check_readme.py: {message}")


def blocks(readme=SOURCE / "README.md", known=tuple(LINUX + WINDOWS + WASM)):
    """{name: (language, text)} of the example blocks of README; fails on a
    block that names a language without a marker right above it, on a
    marker that does not stand right above a block, on a "not run" marker
    without its reason, and on an unknown or missing example."""
    lines = readme.read_text(encoding="utf-8").splitlines()
    found, marker = {}, None
    i = 0
    while i < len(lines):
        line = lines[i]
        fence = re.match(r"^( *)```(\S*)$", line)
        named = re.match(r"^ *<!-- (example|not run): ?(.*?) -->$", line)
        if marker is not None and not fence:
            fail(f"{readme.name} line {i}: the marker is not right above a block")
        if named:
            kind, name = named.groups()
            if kind == "example" and not re.fullmatch(r"[a-z0-9-]+", name):
                fail(f"{readme.name} line {i + 1}: a bad example name {name!r}")
            if kind == "not run" and not name.strip():
                fail(f"{readme.name} line {i + 1}: a not-run marker without its reason")
            marker = (kind, name)
        elif fence:
            indent, language, start = len(fence.group(1)), fence.group(2), i + 1
            body = []
            i += 1
            while not re.match(r"^ *```$", lines[i]):
                body.append(lines[i][indent:])
                i += 1
            if marker is None and language:
                fail(f"{readme.name} line {start}: a {language} block without a marker")
            if marker is not None and marker[0] == "example":
                if marker[1] not in known:
                    fail(f"{readme.name}: unknown example {marker[1]}")
                found[marker[1]] = (language, "\n".join(body) + "\n")
            marker = None
        i += 1
    if marker is not None:
        fail(f"{readme.name}: the last marker is not above a block")
    missing = [name for name in known if name not in found]
    if missing:
        fail(f"{readme.name} lacks the examples {missing}")
    return found


def printed_value(text):
    """The text the example's comment says it prints, character for character."""
    match = re.search(r"prints ([-+0-9.eE]+[0-9])", text)
    if not match:
        fail(f"an example says nothing it prints:\n{text}")
    return match.group(1)


def run(command, cwd, environment=None, shell=False):
    """Runs a program, or with shell=True a block of commands as bash -e -o
    pipefail runs them: the first failing command fails the block."""
    argv = ["/bin/bash", "-e", "-o", "pipefail", "-c", command] if shell else command
    result = subprocess.run(argv, cwd=cwd, env=environment, capture_output=True, text=True,
                            check=False)
    if result.returncode != 0:
        fail(f"{command if shell else ' '.join(command)} failed:\n{result.stdout}{result.stderr}")
    return result.stdout


def expect(name, output, value):
    """The last line printed must be the example's text exactly, spaces
    included."""
    lines = output.rstrip("\n").splitlines()
    last = lines[-1] if lines else ""
    if last != value:
        fail(f"{name} printed {last!r}, expected {value!r}")
    print(f"ok: {name} prints {last}")


def linux(build, version, python):
    examples = blocks()
    archive = build / "archive-check" / f"kt38if-{version}-Linux.tar.gz"
    with tempfile.TemporaryDirectory() as temporary:
        work = Path(temporary)
        prefix = work / "opt" / "kt38if"

        def as_printed(name):
            text = examples[name][1]
            return text.replace("/opt/kt38if", str(prefix)).replace("VERSION", version)

        def write(name, file_name, folder=work):
            (folder / file_name).write_text(examples[name][1])

        # The examples write the folder as a user does, through sudo.
        tools = work / "tools"
        tools.mkdir()
        (tools / "sudo").write_text('#!/bin/sh\nexec "$@"\n')
        (tools / "sudo").chmod(0o755)
        as_user = dict(os.environ, PATH=f"{tools}{os.pathsep}{os.environ['PATH']}")

        value = printed_value(examples["c-host"][1])
        write("c-host", "host.c")
        (work / archive.name).write_bytes(archive.read_bytes())
        # The C host against this build's header and library.
        run(["cc", "-Wall", "-Wextra", "-Werror", "-I", str(SOURCE / "include"), "-I",
             str(build / "include"), "host.c", "-L", str(build / "bin"), "-lkt38if",
             f"-Wl,-rpath,{build / 'bin'}", "-o", "c_host"], work)
        expect("c-host", run(["./c_host"], work), value)
        # Unpacking the archive and pkg-config, then CMake, as printed.
        expect("linux-pkg-config",
               run(as_printed("linux-pkg-config"), work, as_user, shell=True), value)
        cmake_folder = work / "cmake"
        cmake_folder.mkdir()
        write("c-host", "host.c", cmake_folder)
        write("cmake-project", "CMakeLists.txt", cmake_folder)
        expect("cmake-build", run(as_printed("cmake-build"), cmake_folder, shell=True), value)
        # Fortran: the module first, as the README says.
        write("fortran-host", "host.f90")
        expect("fortran-build", run(as_printed("fortran-build"), work, shell=True),
               printed_value(examples["fortran-host"][1]))
        # Python, from the package as the build lays it out.
        environment = dict(os.environ, PYTHONPATH=str(build / "python"),
                           PYTHONDONTWRITEBYTECODE="1")
        for name in ("python", "python-dask"):
            write(name, "example.py")
            expect(name, run([python, "example.py"], work, environment),
                   printed_value(examples[name][1]))


def windows(build, emulator):
    examples = blocks()
    text = examples["windows-load-by-name"][1]
    dll = build / "bin" / "kt38if.dll"
    windows_path = "Z:" + str(dll).replace("/", "\\\\")
    text = text.replace("C:\\\\path\\\\to\\\\kt38if.dll", windows_path)
    with tempfile.TemporaryDirectory() as temporary:
        work = Path(temporary)
        (work / "host.c").write_text(text)
        run(["x86_64-w64-mingw32-gcc", "-Wall", "-Wextra", "-Werror", "-I",
             str(SOURCE / "include"), "-I", str(build / "include"), "host.c", "-o", "host.exe"],
            work)
        expect("windows-load-by-name", run(emulator + [str(work / "host.exe")], work),
               printed_value(examples["windows-load-by-name"][1]))


def main():
    if len(sys.argv) < 4 or sys.argv[1] not in ("linux", "windows"):
        sys.exit(__doc__)
    build = Path(sys.argv[2]).resolve()
    if sys.argv[1] == "linux":
        if len(sys.argv) != 5:
            sys.exit(__doc__)
        linux(build, sys.argv[3], sys.argv[4])
    else:
        windows(build, sys.argv[3:])


if __name__ == "__main__":
    main()
