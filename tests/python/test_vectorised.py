"""Who computes an array call: the vector loop for the very library the
package was built with, wherever it lies; one call of the routine per value
for any other file, a rebuilt or patched one included."""

import os
import shutil
import struct
import subprocess
import sys

import numpy as np
import pytest

import kt38if

AIR = [0.79, 0.21]
TEMPERATURES = np.linspace(-100.0, 3000.0, 1000)

# 28.0, species 1's molecular weight, as a double's bytes.
NITROGEN_WEIGHT = struct.pack("<d", 28.0)


def own_library():
    return kt38if.Library().path


def one_call_each(library, name, temperatures, x):
    return np.array([getattr(library, name)(float(t), x) for t in temperatures])


def test_the_packages_own_library_takes_the_vector_loop_from_any_path(tmp_path):
    own = kt38if.Library()
    copy = tmp_path / "elsewhere" / os.path.basename(own.path)
    copy.parent.mkdir()
    shutil.copy(own.path, copy)
    moved = kt38if.Library(copy)
    assert own.vectorised and moved.vectorised
    for name in ("viscosity", "heat_capacity", "enthalpy"):
        got = getattr(moved, name)(TEMPERATURES, AIR)
        expected = one_call_each(moved, name, TEMPERATURES, AIR)
        assert got.view(np.uint64).tolist() == expected.view(np.uint64).tolist(), name
    fractions = np.random.default_rng(5).uniform(-0.5, 1.5, (300, 2))
    expected = np.array([moved.mean_molecular_weight(list(pair)) for pair in fractions])
    assert (moved.mean_molecular_weight(fractions).view(np.uint64).tolist() ==
            expected.view(np.uint64).tolist())


def test_a_routine_the_vector_loop_lacks_is_called_once_per_value(monkeypatch):
    # As for a routine added to the routine table but not to the vector loop.
    from kt38if import _array_loop
    lacking = dict(_array_loop.VECTOR_PROPERTIES)
    del lacking["KT38IF_PUGVISC"], lacking["KT38IF_PUAVMOLW"]
    monkeypatch.setattr(_array_loop, "VECTOR_PROPERTIES", lacking)
    library = kt38if.Library()
    assert library.vectorised
    for name in ("viscosity", "heat_capacity"):
        got = getattr(library, name)(TEMPERATURES, AIR)
        expected = one_call_each(library, name, TEMPERATURES, AIR)
        assert got.view(np.uint64).tolist() == expected.view(np.uint64).tolist(), name
    fractions = np.tile(AIR, (5, 1))
    assert library.mean_molecular_weight(fractions).tolist() == [28.84] * 5


def test_a_library_of_another_build_computes_every_value_itself():
    # The planted library answers 666 to every call: each value of the
    # array is its routine's answer, none the package's algorithm.
    planted = os.environ.get("KT38IF_PLANTED_LIBRARY")
    if not planted:
        pytest.skip("KT38IF_PLANTED_LIBRARY names no library")
    library = kt38if.Library(planted)
    assert not library.vectorised
    for name in ("viscosity", "heat_capacity", "enthalpy"):
        assert getattr(library, name)(TEMPERATURES, AIR).tolist() == [666.0] * TEMPERATURES.size
    assert library.mean_molecular_weight(np.tile(AIR, (7, 1))).tolist() == [666.0] * 7


def test_a_patched_copy_computes_every_value_itself(tmp_path):
    # Species 1's molecular weight patched from 28 to 29 wherever the
    # library holds it: the mean of pure species 1 is then 29, which only
    # the patched file's own routine gives.
    data = open(own_library(), "rb").read()
    assert NITROGEN_WEIGHT in data
    patched = tmp_path / os.path.basename(own_library())
    patched.write_bytes(data.replace(NITROGEN_WEIGHT, struct.pack("<d", 29.0)))
    library = kt38if.Library(patched)
    assert not library.vectorised
    assert library.mean_molecular_weight(np.tile([1.0, 0.0], (70, 1))).tolist() == [29.0] * 70


def test_a_stripped_copy_is_still_the_packages_own(tmp_path):
    # What a distribution's packaging does to the library after the build
    # (Debian's dh_strip): the symbol table and .comment go, the bytes the
    # loader maps stay, and so does the vector loop.
    strip = shutil.which("strip")
    if strip is None or sys.platform != "linux":
        pytest.skip("no strip for this platform's library here")
    stripped = tmp_path / os.path.basename(own_library())
    subprocess.run([strip, "--remove-section=.comment", "--remove-section=.note",
                    "--strip-unneeded", "-o", str(stripped), own_library()], check=True)
    assert stripped.read_bytes() != open(own_library(), "rb").read()
    assert kt38if.Library(stripped).vectorised


def test_vectorised_is_read_only():
    library = kt38if.Library()
    with pytest.raises(AttributeError):
        library.vectorised = False


@pytest.mark.skipif(sys.platform != "linux", reason="a sealed copy is loaded on Linux only")
def test_the_digest_is_of_the_bytes_loaded_not_the_file_after(tmp_path, monkeypatch):
    # The patched library's bytes are read, checked and loaded; the file
    # then becomes the package's own.  The digest must be the loaded
    # bytes', so that the patched routine still computes every value.
    from kt38if import _loading

    data = open(own_library(), "rb").read()
    path = tmp_path / os.path.basename(own_library())
    path.write_bytes(data.replace(NITROGEN_WEIGHT, struct.pack("<d", 29.0)))
    read = _loading._read_file

    def read_then_replaced(descriptor, size):
        got = read(descriptor, size)
        replaced = tmp_path / "replaced"
        replaced.write_bytes(data)
        os.replace(replaced, path)
        return got

    monkeypatch.setattr(_loading, "_read_file", read_then_replaced)
    library = kt38if.Library(path)
    assert not library.vectorised
    assert library.mean_molecular_weight(np.tile([1.0, 0.0], (70, 1))).tolist() == [29.0] * 70
