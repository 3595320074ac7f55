#!/usr/bin/env python3
"""Makes the platform wheel from the package as the build lays it out
(BUILD/python/kt38if, with the library and the array loop), offline, with
the ecosystem's own tools (build, setuptools, wheel), and writes its SHA-256
file beside it.  The bytes are reproducible: every file gets a fixed mode,
whatever the build folder's modes and the umask (RECORD too, which the
wheel tool writes with a mode of its own), and every entry the time
of SOURCE_DATE_EPOCH, which defaults to the last commit's.  The SHA-256
file is written by cmake/sha256_file.cmake, as the archives' are, with the
cmake on PATH.
    make_wheel.py PACKAGE_DIR SYSTEM PROCESSOR OUT_DIR
SYSTEM and PROCESSOR as CMake names them (CMAKE_SYSTEM_NAME,
CMAKE_SYSTEM_PROCESSOR); PLATFORM_TAGS turns them into the wheel's tag.
"""

import os
import shutil
import stat
import subprocess
import sys
import tempfile
import zipfile
from pathlib import Path

SOURCE = Path(__file__).resolve().parent
SHA256_FILE = SOURCE.parent.parent / "cmake" / "sha256_file.cmake"

# The wheel's platform tag (PEP 425, PEP 600) for each platform a release
# builds for, by the system and processor the toolchain files name: the one
# place it is written.
PLATFORM_TAGS = {
    ("Linux", "x86_64"): "manylinux_2_17_x86_64.manylinux2014_x86_64",
    ("Linux", "aarch64"): "manylinux_2_17_aarch64.manylinux2014_aarch64",
    ("Windows", "x86_64"): "win_amd64",
    ("Windows", "ARM64"): "win_arm64",
    # macOS: the oldest release each runs on, as the toolchain files set it
    # (the wheel check reads it from the dylibs' build version).
    ("Darwin", "arm64"): "macosx_11_0_arm64",
    ("Darwin", "x86_64"): "macosx_10_15_x86_64",
}


def commit_time():
    try:
        return subprocess.run(["git", "-C", str(SOURCE), "log", "-1", "--format=%ct"],
                              check=True, capture_output=True, text=True).stdout.strip()
    except (OSError, subprocess.CalledProcessError):
        return "315532800"  # 1980-01-01, the earliest time a zip entry holds


def stage(package_dir, work):
    work.mkdir()
    for name in ("pyproject.toml", "setup.py", "README.md"):
        shutil.copy(SOURCE / name, work / name)
    shutil.copy(SOURCE.parent.parent / "LICENSE", work / "LICENSE")
    shutil.copytree(package_dir, work / "kt38if")
    for path in sorted(work.rglob("*")):
        binary = path.suffix in (".so", ".dll", ".1", ".dylib")
        path.chmod(0o755 if path.is_dir() or binary else 0o644)


# The mode of every file the wheel holds but the shared objects, RECORD's
# included, with the type bits of a regular file.
FILE_MODE = stat.S_IFREG | 0o644


def copy_with_record_mode(wheel, target):
    """wheel copied to target entry by entry, the same bytes but for
    RECORD's mode: the wheel tool gives it 0664 and no file type, where every
    other file has a regular file's mode."""
    with zipfile.ZipFile(wheel) as source, zipfile.ZipFile(target, "w") as copy:
        for entry in source.infolist():
            data = source.read(entry)
            if entry.filename.endswith(".dist-info/RECORD"):
                entry.external_attr = FILE_MODE << 16
            copy.writestr(entry, data)


def main():
    if len(sys.argv) != 5:
        sys.exit(__doc__)
    package_dir, system, processor, out_dir = sys.argv[1:]
    package_dir, out_dir = Path(package_dir), Path(out_dir)
    platform = PLATFORM_TAGS.get((system, processor))
    if platform is None:
        sys.exit(f"make_wheel.py: no wheel tag for {system} on {processor}")
    out_dir.mkdir(parents=True, exist_ok=True)
    with tempfile.TemporaryDirectory() as temporary:
        work = Path(temporary) / "source"
        built = Path(temporary) / "dist"
        stage(package_dir, work)
        environment = dict(os.environ, KT38IF_WHEEL_PLATFORM=platform,
                           SOURCE_DATE_EPOCH=os.environ.get("SOURCE_DATE_EPOCH", commit_time()),
                           PYTHONDONTWRITEBYTECODE="1")
        # The files the build writes itself (the metadata) take their mode
        # from the umask: a fixed one, as for the staged files.
        run = subprocess.run([sys.executable, "-m", "build", "--wheel", "--no-isolation",
                              "--outdir", str(built), str(work)],
                             env=environment, capture_output=True, text=True, check=False,
                             umask=0o022)
        if run.returncode != 0:
            sys.exit(f"make_wheel.py: the wheel build failed:\n{run.stdout}{run.stderr}")
        (wheel,) = built.glob("*.whl")
        target = out_dir / wheel.name
        copy_with_record_mode(wheel, target)
    checksum = subprocess.run(["cmake", f"-DFILES={target}", "-P", str(SHA256_FILE)],
                              capture_output=True, text=True, check=False)
    if checksum.returncode != 0:
        sys.exit(f"make_wheel.py: the SHA-256 file failed:\n{checksum.stderr}")
    print(target)


if __name__ == "__main__":
    main()
