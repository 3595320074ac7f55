"""The Python package's check of a Mach-O file (_loading._check_macho),
which on a Mac runs on the open file before every load: the dylib this leg
built, thin and inside universal files, passes for its own CPU type, and
every damaged or foreign copy is refused for what it is.  No Mac runs the
package's loading itself here.  The macOS legs run this with pytest, the
package from the build folder on the path, KT38IF_MACHO_LIBRARY naming the
library and KT38IF_MACHO_ARCH its processor.
"""

import os
import struct

import pytest

from kt38if import _loading

LIBRARY = os.environ.get("KT38IF_MACHO_LIBRARY", "")
ARCH = os.environ.get("KT38IF_MACHO_ARCH", "")
CPU = _loading._MACHO_CPU_TYPES.get(ARCH)
OTHER = next((cpu for arch, cpu in _loading._MACHO_CPU_TYPES.items() if arch != ARCH), None)
SLICE_ALIGNMENT = 1 << 14


def universal(slices):
    """A universal file of [(cpu, bytes)], each slice at 16 KiB."""
    entries, body, offset = b"", b"", SLICE_ALIGNMENT
    for cpu, data in slices:
        padded = data + b"\0" * (-len(data) % SLICE_ALIGNMENT)
        entries += struct.pack(">IIIII", cpu, 0, offset, len(data), 14)
        body += padded
        offset += len(padded)
    header = struct.pack(">II", 0xCAFEBABE, len(slices)) + entries
    return header.ljust(SLICE_ALIGNMENT, b"\0") + body


def with_u32(data, offset, value):
    return data[:offset] + struct.pack("<I", value) + data[offset + 4:]


def check(data, cpu):
    _loading._check_macho(_loading._Reader(data), cpu)


@pytest.fixture(scope="module")
def thin():
    if not LIBRARY or CPU is None:
        pytest.fail("KT38IF_MACHO_LIBRARY and KT38IF_MACHO_ARCH name no dylib")
    with open(LIBRARY, "rb") as file:
        return file.read()


@pytest.mark.parametrize("make", [lambda d: d, lambda d: universal([(OTHER, d), (CPU, d)])],
                         ids=["thin", "universal"])
def test_the_built_dylib_passes(thin, make):
    check(make(thin), CPU)


@pytest.mark.parametrize("make, cpu, message", [
    (lambda d: d, OTHER, "another kind of processor (CPU type)"),
    (lambda d: universal([(OTHER, d)]), CPU, "without a slice for this kind of processor"),
    (lambda d: universal([(CPU, d)])[:-SLICE_ALIGNMENT], CPU, "its slice reaches past the end"),
    (lambda d: d[:len(d) // 2], CPU, "a segment reaches past the end"),
    # Our slice cut in half, another slice after it: its segments reach past
    # the slice, though not past the file.
    (lambda d: universal([(CPU, d[:len(d) // 2]), (OTHER, d)]), CPU,
     "a segment reaches past the end"),
    (lambda d: d[:64], CPU, "its load commands reach past the end"),
    (lambda d: d[:16], CPU, "its Mach-O header reaches past the end"),
    # The load commands said to be 40 bytes: the first, a segment, is longer.
    (lambda d: with_u32(d, 20, 40), CPU, "a load command reaches past its table"),
    (lambda d: with_u32(d, 12, 2), CPU, "a Mach-O file that is not a dylib"),
    (lambda d: b"\x7fELF" + d[4:], CPU, "not a Mach-O file"),
], ids=["other_cpu", "universal_without_ours", "slice_past_the_end", "truncated",
        "slice_truncated",
        "commands_past_the_end", "header_past_the_end", "command_past_its_table", "executable",
        "elf"])
def test_a_damaged_or_foreign_copy_is_refused(thin, make, cpu, message):
    with pytest.raises(_loading._Refused, match=message.replace("(", r"\(").replace(")", r"\)")):
        check(make(thin), cpu)
