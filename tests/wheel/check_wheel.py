#!/usr/bin/env python3
"""Makes the wheel as the release makes it (make_wheel.py, from the package
the build laid out) into BUILD_DIR/wheel-check, and checks it as shipped:
the same bytes when made again from a private copy (folders 0700, files
0600) under umask 077; every entry's time that of SOURCE_DATE_EPOCH, for
two values of it; its SHA-256 file, byte for byte; exactly the files of
FILE_LIST, each with its mode; the library and the array loop byte for byte
the ones the suite tested; the tag of the processor they are built for, in
the file name and the WHEEL file; the metadata and the RECORD hashes; and
for Linux, that its shared objects keep to the manylinux 2014 policy (only
the libraries and symbol versions it allows); for Windows, that its DLLs
import nothing; for macOS, that its dylibs pass the file check
(tests/macos/macho_file.py: libSystem alone, no binds, the signature's
page hashes recomputed) and that the tag's macOS is the dylibs' minimum
(LC_BUILD_VERSION).  make.sh compares the shipped wheel with the one left in
wheel-check.
    check_wheel.py BUILD_DIR SYSTEM PROCESSOR VERSION FILE_LIST LIBRARY LOOP TOOL
SYSTEM and PROCESSOR as CMake names them; TOOL is readelf for Linux,
objdump for Windows, and for macOS the library's export list
(the build writes it from the routine table), as the dylibs are read here.
"""

import base64
import csv
import hashlib
import io
import os
import re
import stat
import shutil
import subprocess
import sys
import tempfile
import time
import zipfile
from pathlib import Path

SOURCE = Path(__file__).resolve().parents[2]
MAKE_WHEEL = SOURCE / "interfaces" / "python" / "make_wheel.py"
sys.path[:0] = [str(SOURCE / "tests" / "macos"), str(SOURCE / "tests" / "support")]
import binary_formats  # noqa: E402  (the test tools' readers, found by the path above)
import macho_file  # noqa: E402  (beside the macOS checks)

# The manylinux2014 policy (PEP 599): the libraries a wheel may need from the
# system, and the newest symbol version of each family it may ask for.
MANYLINUX2014_LIBRARIES = {
    "libgcc_s.so.1", "libstdc++.so.6", "libm.so.6", "libdl.so.2", "librt.so.1", "libc.so.6",
    "libnsl.so.1", "libutil.so.1", "libpthread.so.0", "libresolv.so.2", "libX11.so.6",
    "libXext.so.6", "libXrender.so.1", "libICE.so.6", "libSM.so.6", "libGL.so.1",
    "libgobject-2.0.so.0", "libgthread-2.0.so.0", "libglib-2.0.so.0"}
MANYLINUX2014_VERSIONS = {"GLIBC": (2, 17), "CXXABI": (1, 3, 7), "GLIBCXX": (3, 4, 19),
                          "GCC": (4, 8, 0)}
# The platform tags (PEP 425, PEP 600) of each machine the library may be
# built for, by the machine field of the file: ELF e_machine, PE Machine.
ELF_TAGS = {62: ["manylinux_2_17_x86_64", "manylinux2014_x86_64"],
            183: ["manylinux_2_17_aarch64", "manylinux2014_aarch64"]}
PE_TAGS = {0x8664: ["win_amd64"], 0xAA64: ["win_arm64"]}
# A Mach-O file's tag also names the oldest macOS it runs on, from its
# LC_BUILD_VERSION.
MACHO_ARCHS = {cpu: arch for arch, cpu in macho_file.CPU_TYPES.items()}
# The first NumPy whose casts raise under np.errstate(over="raise"): the
# package makes a long double beyond a double an OverflowError that way,
# where an older NumPy gives an infinity without a word.
NUMPY_AT_LEAST = "1.24"
# Two times for SOURCE_DATE_EPOCH, even seconds (a zip entry holds no odd ones).
EPOCHS = (1600000000, 1700000000)


def fail(message):
    sys.exit(f"check_wheel.py: {message}")


def make_wheel(package, platform, out, environment=None, umask=None):
    run = subprocess.run([sys.executable, str(MAKE_WHEEL), str(package), *platform, str(out)],
                         capture_output=True, text=True, check=False, env=environment,
                         umask=-1 if umask is None else umask)
    if run.returncode != 0:
        fail(run.stdout + run.stderr)
    return Path(run.stdout.strip())


def machine_tags(path):
    """The platform tags of the machine a shared object is built for, read
    from its header."""
    data = path.read_bytes()
    kind, machine = binary_formats.machine_of(data)
    if kind == "macho":
        minimum = macho_file.minimum_macos(data)
        tags = None
        if machine in MACHO_ARCHS and minimum is not None:
            tags = [f"macosx_{minimum[0]}_{minimum[1]}_{MACHO_ARCHS[machine]}"]
    else:
        tags = (ELF_TAGS if kind == "elf" else PE_TAGS).get(machine)
    if tags is None:
        fail(f"{path.name} is built for machine {machine:#x}, which no tag names here")
    return tags


def check_reproducible(package, platform, wheel_path):
    """The same bytes from a private copy made under umask 077, and every
    entry dated SOURCE_DATE_EPOCH."""
    with tempfile.TemporaryDirectory() as again:
        private = Path(again) / "private"
        shutil.copytree(package, private / "kt38if")
        for path in [private, *private.rglob("*")]:
            path.chmod(0o700 if path.is_dir() else 0o600)
        made = make_wheel(private / "kt38if", platform, Path(again) / "out", umask=0o077)
        if made.read_bytes() != wheel_path.read_bytes():
            fail("the wheel made from a copy under umask 077 differs")
        for epoch in EPOCHS:
            environment = dict(os.environ, SOURCE_DATE_EPOCH=str(epoch))
            dated = make_wheel(package, platform, Path(again) / str(epoch), environment)
            with zipfile.ZipFile(dated) as wheel:
                times = {entry.date_time for entry in wheel.infolist()}
            if times != {time.gmtime(epoch)[:6]}:
                fail(f"SOURCE_DATE_EPOCH={epoch} gives the entry times {sorted(times)}")


def check_checksum(wheel_path):
    """The form shasum -a 256 -c reads: the digest, two spaces, the name."""
    digest = hashlib.sha256(wheel_path.read_bytes()).hexdigest()
    found = (wheel_path.parent / (wheel_path.name + ".sha256")).read_bytes()
    if found != f"{digest}  {wheel_path.name}\n".encode():
        fail(f"the SHA-256 file holds {found!r}, not the wheel's digest, two spaces and its name")


def check_modes(wheel, executable):
    """The shared objects 0755, every other file (RECORD included) 0644,
    each with a regular file's type bits, whatever the build's modes."""
    for entry in wheel.infolist():
        want = stat.S_IFREG | (0o755 if entry.filename in executable else 0o644)
        if entry.external_attr >> 16 != want:
            fail(f"{entry.filename} has mode {entry.external_attr >> 16:o}, expected {want:o}")


def check_record(wheel):
    record_name = next(name for name in wheel.namelist() if name.endswith(".dist-info/RECORD"))
    rows = list(csv.reader(io.StringIO(wheel.read(record_name).decode())))
    listed = {row[0] for row in rows}
    if listed != set(wheel.namelist()):
        fail(f"RECORD lists {sorted(listed ^ set(wheel.namelist()))} wrongly")
    for name, digest, _size in rows:
        if name == record_name:
            continue
        want = "sha256=" + base64.urlsafe_b64encode(
            hashlib.sha256(wheel.read(name)).digest()).rstrip(b"=").decode()
        if digest != want:
            fail(f"RECORD has a wrong hash for {name}")


def check_metadata(wheel, version, tags):
    info = f"kt38if-{version}.dist-info/"
    wheel_file = wheel.read(info + "WHEEL").decode().splitlines()
    if "Root-Is-Purelib: false" not in wheel_file:
        fail("WHEEL does not say Root-Is-Purelib: false")
    found_tags = [line[len("Tag: "):] for line in wheel_file if line.startswith("Tag: ")]
    if found_tags != tags:
        fail(f"WHEEL tags {found_tags}, expected {tags}")
    metadata = wheel.read(info + "METADATA").decode()
    headers, _, body = metadata.partition("\n\n")
    # setuptools writes "numpy (>=1.24)", newer ones "numpy>=1.24".
    requires = [re.sub(r"[ ()]", "", line[len("Requires-Dist:"):])
                for line in headers.splitlines() if line.startswith("Requires-Dist:")]
    if requires != [f"numpy>={NUMPY_AT_LEAST}"]:
        fail(f"METADATA requires {requires}, expected numpy>={NUMPY_AT_LEAST} alone")
    for line in (f"Name: kt38if", f"Version: {version}", "License: MIT",
                 "Description-Content-Type: text/markdown"):
        if line not in headers.splitlines():
            fail(f"METADATA lacks '{line}'")
    readme = (SOURCE / "interfaces" / "python" / "README.md").read_text()
    if body.strip() != readme.strip():
        fail("METADATA's description is not the package README")


def check_debian_numpy():
    """The Debian package asks for the NumPy the wheel asks for."""
    control = (SOURCE / "debian" / "control").read_text()
    stanza = next(part for part in control.split("\n\n")
                  if part.startswith("Package: python3-kt38if\n"))
    depends = re.search(r"^Depends:(.*(?:\n .*)*)", stanza, re.MULTILINE).group(1)
    wanted = f"python3-numpy (>= 1:{NUMPY_AT_LEAST})"
    if wanted not in [item.strip() for item in depends.split(",")]:
        fail(f"debian/control's python3-kt38if does not depend on {wanted}")


def check_elf(path, tool):
    header = subprocess.run([tool, "-d", "-W", "--dyn-syms", str(path)],
                            capture_output=True, text=True, check=True).stdout
    for needed in re.findall(r"\(NEEDED\)\s+Shared library: \[([^]]+)\]", header):
        if needed not in MANYLINUX2014_LIBRARIES:
            fail(f"{path.name} needs {needed}, which manylinux2014 does not allow")
    for family, numbers in re.findall(r"@+([A-Z]+)_([0-9.]+)", header):
        newest = MANYLINUX2014_VERSIONS.get(family)
        if newest is None or tuple(int(n) for n in numbers.split(".")) > newest:
            fail(f"{path.name} asks for {family}_{numbers}, past manylinux2014")


def check_dll(path, tool):
    imports = subprocess.run([tool, "-p", str(path)], capture_output=True, text=True,
                             check=True).stdout
    if "DLL Name:" in imports:
        fail(f"{path.name} imports from other DLLs")


def check_dylib(path, is_library, exports_file, version):
    """The file check of the dylibs, on the copy the wheel ships."""
    data = path.read_bytes()
    arch = MACHO_ARCHS[binary_formats.MachO(data).header.cpu]
    minimum, sdk = macho_file.minimum_macos(data), macho_file.sdk_macos(data)
    exports = None
    if is_library:
        exports = ["_" + line.strip() for line in Path(exports_file).read_text().splitlines()
                   if line[:1].isupper()]
    found = macho_file.findings(path, arch, minimum, sdk, exports, version if is_library else None)
    if found:
        fail(f"{path.name} in the wheel: {'; '.join(found)}")


def main():
    if len(sys.argv) != 9:
        sys.exit(__doc__)
    build, system, processor, version, file_list, library, loop, tool = sys.argv[1:]
    build, library, loop = Path(build), Path(library), Path(loop)
    platform = (system, processor)
    out = build / "wheel-check"
    shutil.rmtree(out, ignore_errors=True)
    package = build / "python" / "kt38if"
    wheel_path = make_wheel(package, platform, out)
    check_reproducible(package, platform, wheel_path)
    check_checksum(wheel_path)
    tags = machine_tags(library)
    if machine_tags(loop) != tags:
        fail(f"{loop.name} and {library.name} are built for different machines")
    if wheel_path.name != f"kt38if-{version}-py3-none-{'.'.join(tags)}.whl":
        fail(f"the wheel is named {wheel_path.name}, expected the tags {tags}")

    expected = sorted(Path(file_list).read_text().replace("@VERSION@", version).split())
    with zipfile.ZipFile(wheel_path) as wheel:
        if sorted(wheel.namelist()) != expected:
            fail(f"the wheel holds {sorted(wheel.namelist())}, {file_list} promises {expected}")
        check_record(wheel)
        check_metadata(wheel, version, [f"py3-none-{tag}" for tag in tags])
        check_debian_numpy()
        with tempfile.TemporaryDirectory() as unpacked:
            wheel.extractall(unpacked)
            shipped = Path(unpacked) / "kt38if"
            executable = set()
            for tested in (library, loop):
                in_wheel = next(path for path in shipped.iterdir()
                                if path.name.startswith(tested.name.split(".")[0] + "."))
                executable.add(f"kt38if/{in_wheel.name}")
                if in_wheel.read_bytes() != tested.read_bytes():
                    fail(f"{in_wheel.name} is not the {tested} the suite tested")
                if system == "Linux":
                    check_elf(in_wheel, tool)
                elif system == "Darwin":
                    check_dylib(in_wheel, tested is library, tool, version)
                else:
                    check_dll(in_wheel, tool)
        check_modes(wheel, executable)
    print(f"{wheel_path.name}: reproducible, dated, checksum, files, modes, library, loop, "
          "tags and metadata")


if __name__ == "__main__":
    main()
