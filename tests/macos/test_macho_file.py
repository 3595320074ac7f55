"""The dylib file check (macho_file.py) and the archive's universal-file
check (check_universal.py) on this leg's library and on altered copies of
it, each altered in one thing the checks must see.  The macOS legs run this
with pytest, KT38IF_MACHO_LIBRARY naming the library, KT38IF_MACHO_ARCH its
processor and KT38IF_MACHO_EXPORTS its export list.
"""

import io
import os
import struct
import tarfile
from pathlib import Path

import pytest

import check_universal
import macho_file

LIBRARY = Path(os.environ.get("KT38IF_MACHO_LIBRARY", "missing"))
ARCH = os.environ.get("KT38IF_MACHO_ARCH", "")
EXPORTS = os.environ.get("KT38IF_MACHO_EXPORTS", "")
OTHER = next((arch for arch in macho_file.CPU_TYPES if arch != ARCH), None)


@pytest.fixture(scope="module")
def library():
    if not LIBRARY.is_file() or OTHER is None or not EXPORTS:
        pytest.fail("KT38IF_MACHO_LIBRARY, KT38IF_MACHO_ARCH and KT38IF_MACHO_EXPORTS name no "
                    "dylib, processor and export list")
    return LIBRARY.read_bytes()


def findings_of(data):
    minimum, sdk = macho_file.build_version(data)
    exports = ["_" + line.strip() for line in Path(EXPORTS).read_text().splitlines()
               if line[:1].isupper()]
    return macho_file.thin_findings(data, LIBRARY.name, ARCH, macho_file.packed_version(minimum),
                                    macho_file.packed_version(sdk), exports, None)


def with_u32(data, offset, value):
    return data[:offset] + struct.pack("<I", value) + data[offset + 4:]


def test_the_library_passes(library):
    assert findings_of(library) == []


# Each header flag the file must have taken away, and one it must not have
# added (MH_WEAK_DEFINES).
@pytest.mark.parametrize("flag", [0x1, 0x4, 0x80, 0x100000, 0x8000])
def test_a_header_flag_changed_is_found(library, flag):
    flags, = struct.unpack_from("<I", library, 24)
    found = findings_of(with_u32(library, 24, flags ^ flag))
    assert f"header flags {flags ^ flag:#x}, expected {flags:#x}" in found


def universal(slices):
    """A universal file of {arch: bytes}, each slice at 16 KiB."""
    entries, body, offset = b"", b"", 1 << 14
    for arch, data in slices.items():
        padded = data + b"\0" * (-len(data) % (1 << 14))
        entries += struct.pack(">IIIII", macho_file.CPU_TYPES[arch], 0, offset, len(data), 14)
        body += padded
        offset += len(padded)
    header = struct.pack(">II", macho_file.FAT_MAGIC, len(slices)) + entries
    return header.ljust(1 << 14, b"\0") + body


@pytest.mark.parametrize("changed", [None, "arm64", "x86_64"])
def test_each_slice_is_compared_with_the_tested_file(library, tmp_path, capsys, changed):
    """An archive whose universal library has this leg's file as the slice
    of its processor, and the same bytes marked for the other as the other:
    a tested file that differs from its slice by one byte is found."""
    slices = {ARCH: library, OTHER: with_u32(library, 4, macho_file.CPU_TYPES[OTHER])}
    archive = tmp_path / "kt38if.tar.gz"
    with tarfile.open(archive, "w:gz") as packed:
        data = universal(slices)
        member = tarfile.TarInfo("kt38if/lib/" + LIBRARY.name)
        member.size = len(data)
        packed.addfile(member, io.BytesIO(data))
    for arch, data in slices.items():
        (tmp_path / arch).mkdir()
        if arch == changed:
            data = data[:-1] + bytes([data[-1] ^ 1])
        (tmp_path / arch / LIBRARY.name).write_bytes(data)
    check_universal.main(archive, tmp_path / "arm64", tmp_path / "x86_64", EXPORTS, "0.0.0")
    out = capsys.readouterr().out
    for arch in slices:
        message = f"{arch} slice is not {tmp_path / arch / LIBRARY.name}, which the suite tested"
        assert (message in out) == (arch == changed), out
