#!/usr/bin/env python3
"""Makes the platform wheel from the package as the build lays it out
(BUILD/python/kt38if, with the library and the array loop), offline, with
the ecosystem's own tools (build, setuptools, wheel), and writes its SHA-256
file beside it.  The bytes are reproducible: every file gets a fixed mode,
and every entry the time of SOURCE_DATE_EPOCH, which defaults to the last
commit's.
    make_wheel.py PACKAGE_DIR PLATFORM_TAG OUT_DIR
"""

import hashlib
import os
import shutil
import subprocess
import sys
import tempfile
from pathlib import Path

SOURCE = Path(__file__).resolve().parent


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
        binary = path.suffix in (".so", ".dll", ".1")
        path.chmod(0o755 if path.is_dir() or binary else 0o644)


def main():
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    package_dir, platform, out_dir = Path(sys.argv[1]), sys.argv[2], Path(sys.argv[3])
    out_dir.mkdir(parents=True, exist_ok=True)
    with tempfile.TemporaryDirectory() as temporary:
        work = Path(temporary) / "source"
        built = Path(temporary) / "dist"
        stage(package_dir, work)
        environment = dict(os.environ, KT38IF_WHEEL_PLATFORM=platform,
                           SOURCE_DATE_EPOCH=os.environ.get("SOURCE_DATE_EPOCH", commit_time()),
                           PYTHONDONTWRITEBYTECODE="1")
        run = subprocess.run([sys.executable, "-m", "build", "--wheel", "--no-isolation",
                              "--outdir", str(built), str(work)],
                             env=environment, capture_output=True, text=True, check=False)
        if run.returncode != 0:
            sys.exit(f"make_wheel.py: the wheel build failed:\n{run.stdout}{run.stderr}")
        (wheel,) = built.glob("*.whl")
        target = out_dir / wheel.name
        shutil.copy(wheel, target)
    digest = hashlib.sha256(target.read_bytes()).hexdigest()
    (out_dir / (target.name + ".sha256")).write_text(f"{digest}  {target.name}\n")
    print(target)


if __name__ == "__main__":
    main()
