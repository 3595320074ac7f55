#!/usr/bin/env python3
"""Makes the wheel as the release makes it (make_wheel.py, from the package
the build laid out) into BUILD_DIR/wheel-check, and checks it as shipped:
the same bytes when made again; its SHA-256 file; exactly the files of
FILE_LIST; the library and the array loop byte for byte the ones the suite
tested; the tags, the metadata and the RECORD hashes; and for Linux, that
its shared objects keep to the manylinux 2014 policy (only the libraries and
symbol versions it allows) and are built for the tag's processor; for
Windows, that its DLLs import nothing.  make.sh compares the shipped wheel
with the one left in wheel-check.
    check_wheel.py BUILD_DIR PLATFORM_TAG VERSION FILE_LIST LIBRARY LOOP TOOL
TOOL is readelf for Linux, objdump for Windows.
"""

import base64
import csv
import hashlib
import io
import re
import shutil
import subprocess
import sys
import tempfile
import zipfile
from pathlib import Path

SOURCE = Path(__file__).resolve().parents[2]
MAKE_WHEEL = SOURCE / "interfaces" / "python" / "make_wheel.py"

# The manylinux2014 policy (PEP 599): the libraries a wheel may need from the
# system, and the newest symbol version of each family it may ask for.
MANYLINUX2014_LIBRARIES = {
    "libgcc_s.so.1", "libstdc++.so.6", "libm.so.6", "libdl.so.2", "librt.so.1", "libc.so.6",
    "libnsl.so.1", "libutil.so.1", "libpthread.so.0", "libresolv.so.2", "libX11.so.6",
    "libXext.so.6", "libXrender.so.1", "libICE.so.6", "libSM.so.6", "libGL.so.1",
    "libgobject-2.0.so.0", "libgthread-2.0.so.0", "libglib-2.0.so.0"}
MANYLINUX2014_VERSIONS = {"GLIBC": (2, 17), "CXXABI": (1, 3, 7), "GLIBCXX": (3, 4, 19),
                          "GCC": (4, 8, 0)}
ELF_MACHINES = {"x86_64": "Advanced Micro Devices X86-64", "aarch64": "AArch64"}


def fail(message):
    sys.exit(f"check_wheel.py: {message}")


def make_wheel(package, platform, out):
    run = subprocess.run([sys.executable, str(MAKE_WHEEL), str(package), platform, str(out)],
                         capture_output=True, text=True, check=False)
    if run.returncode != 0:
        fail(run.stdout + run.stderr)
    return Path(run.stdout.strip())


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
    for line in (f"Name: kt38if", f"Version: {version}", "Requires-Dist: numpy", "License: MIT",
                 "Description-Content-Type: text/markdown"):
        if line not in headers.splitlines():
            fail(f"METADATA lacks '{line}'")
    readme = (SOURCE / "interfaces" / "python" / "README.md").read_text()
    if body.strip() != readme.strip():
        fail("METADATA's description is not the package README")


def check_elf(path, tool, processor):
    header = subprocess.run([tool, "-h", "-d", "-W", "--dyn-syms", str(path)],
                            capture_output=True, text=True, check=True).stdout
    if f"Machine:                           {ELF_MACHINES[processor]}" not in header:
        fail(f"{path.name} is not built for {processor}")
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


def main():
    if len(sys.argv) != 8:
        sys.exit(__doc__)
    build, platform, version, file_list, library, loop, tool = sys.argv[1:]
    build, library, loop = Path(build), Path(library), Path(loop)
    out = build / "wheel-check"
    shutil.rmtree(out, ignore_errors=True)
    package = build / "python" / "kt38if"
    wheel_path = make_wheel(package, platform, out)
    with tempfile.TemporaryDirectory() as again:
        if make_wheel(package, platform, Path(again)).read_bytes() != wheel_path.read_bytes():
            fail("two makes of the wheel differ")
    tags = [f"py3-none-{tag}" for tag in platform.split(".")]
    if wheel_path.name != f"kt38if-{version}-py3-none-{platform}.whl":
        fail(f"the wheel is named {wheel_path.name}")
    digest, name = (out / (wheel_path.name + ".sha256")).read_text().split()
    if name != wheel_path.name or digest != hashlib.sha256(wheel_path.read_bytes()).hexdigest():
        fail("the SHA-256 file does not match the wheel")

    expected = sorted(Path(file_list).read_text().replace("@VERSION@", version).split())
    with zipfile.ZipFile(wheel_path) as wheel:
        if sorted(wheel.namelist()) != expected:
            fail(f"the wheel holds {sorted(wheel.namelist())}, {file_list} promises {expected}")
        check_record(wheel)
        check_metadata(wheel, version, tags)
        with tempfile.TemporaryDirectory() as unpacked:
            wheel.extractall(unpacked)
            shipped = Path(unpacked) / "kt38if"
            for tested in (library, loop):
                in_wheel = next(path for path in shipped.iterdir()
                                if path.name.startswith(tested.name.split(".")[0] + "."))
                if in_wheel.read_bytes() != tested.read_bytes():
                    fail(f"{in_wheel.name} is not the {tested} the suite tested")
                if platform.startswith("manylinux"):
                    # manylinux2014_x86_64: the processor follows the first _.
                    check_elf(in_wheel, tool, platform.split(".")[-1].split("_", 1)[1])
                else:
                    check_dll(in_wheel, tool)
    print(f"{wheel_path.name}: reproducible, checksum, files, library, loop, tags and metadata")


if __name__ == "__main__":
    main()
