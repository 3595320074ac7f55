"""The wheel check's RECORD and mode rules, each on a small wheel that
breaks it, beside one that keeps them all."""

import base64
import hashlib
import importlib.util
import stat
import zipfile
from pathlib import Path

import pytest

_SPEC = importlib.util.spec_from_file_location("check_wheel",
                                               Path(__file__).with_name("check_wheel.py"))
check_wheel = importlib.util.module_from_spec(_SPEC)
_SPEC.loader.exec_module(check_wheel)

RECORD = "kt38if-1.0.0.dist-info/RECORD"
FILES = {"kt38if/__init__.py": b"print('kt38if')\n", "kt38if/libkt38if.so.1": b"\x7fELF..."}
EXECUTABLE = {"kt38if/libkt38if.so.1"}


def digest(data):
    return "sha256=" + base64.urlsafe_b64encode(hashlib.sha256(data).digest()).rstrip(
        b"=").decode()


def make(path, record_rows=None, modes=None):
    """A wheel of FILES and its RECORD (record_rows in place of the right
    ones where given), each entry of the mode in modes or the right one."""
    rows = record_rows or [f"{name},{digest(data)},{len(data)}" for name, data in FILES.items()]
    rows.append(f"{RECORD},,")
    modes = modes or {}
    with zipfile.ZipFile(path, "w") as wheel:
        for name, data in [*FILES.items(), (RECORD, "\n".join(rows).encode() + b"\n")]:
            entry = zipfile.ZipInfo(name)
            right = stat.S_IFREG | (0o755 if name in EXECUTABLE else 0o644)
            entry.external_attr = modes.get(name, right) << 16
            wheel.writestr(entry, data)
    return zipfile.ZipFile(path)


def test_a_wheel_that_keeps_the_rules_passes(tmp_path):
    with make(tmp_path / "good.whl") as wheel:
        check_wheel.check_record(wheel)
        check_wheel.check_modes(wheel, EXECUTABLE)


@pytest.mark.parametrize("rows, message", [
    # One byte of a file changed after its hash was taken.
    ([f"kt38if/__init__.py,{digest(b'print(1)')},9",
      f"kt38if/libkt38if.so.1,{digest(FILES['kt38if/libkt38if.so.1'])},8"],
     "RECORD has a wrong hash for kt38if/__init__.py"),
    # A hash of the right form, but of nothing.
    ([f"kt38if/__init__.py,{digest(b'')},0",
      f"kt38if/libkt38if.so.1,{digest(FILES['kt38if/libkt38if.so.1'])},8"],
     "RECORD has a wrong hash for kt38if/__init__.py"),
    ([f"kt38if/__init__.py,{digest(FILES['kt38if/__init__.py'])},16"],
     "RECORD lists ['kt38if/libkt38if.so.1'] wrongly"),
])
def test_a_wrong_record_is_refused(tmp_path, rows, message):
    with make(tmp_path / "record.whl", record_rows=rows) as wheel:
        with pytest.raises(SystemExit) as failed:
            check_wheel.check_record(wheel)
    assert message in str(failed.value)


@pytest.mark.parametrize("name, mode", [
    # What the wheel tool gives RECORD: 0664 without a file type.
    (RECORD, 0o664),
    (RECORD, 0o644),
    ("kt38if/__init__.py", stat.S_IFREG | 0o755),
    ("kt38if/libkt38if.so.1", stat.S_IFREG | 0o644),
])
def test_a_wrong_mode_is_refused(tmp_path, name, mode):
    with make(tmp_path / "modes.whl", modes={name: mode}) as wheel:
        with pytest.raises(SystemExit) as failed:
            check_wheel.check_modes(wheel, EXECUTABLE)
    assert f"{name} has mode {mode:o}" in str(failed.value)
