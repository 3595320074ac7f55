"""The routine table's own rules: what write_routines.py refuses in a
table, and what check_routine_names.py finds in a file that spells the
names by hand, each on a copy of the files that breaks one rule, beside
the copy that keeps them all."""

import importlib.util
import json
import shutil
import subprocess
import sys
from pathlib import Path

import pytest

SOURCE = Path(__file__).resolve().parents[2]
WRITE_ROUTINES = SOURCE / "cmake" / "write_routines.py"
FILES = ["src/routines.json", "include/kt38if.h", "debian/libkt38if1.symbols",
         "tests/abi/kt38if.abi", "tests/windows/msvc_host/msvc_host.c",
         "tests/fortran/fortran_host.f90"]

_SPEC = importlib.util.spec_from_file_location(
    "check_routine_names", SOURCE / "tests" / "routine_names" / "check_routine_names.py")
check = importlib.util.module_from_spec(_SPEC)
_SPEC.loader.exec_module(check)


@pytest.fixture(name="tree")
def fixture_tree(tmp_path):
    """A copy of the files the check reads."""
    for name in FILES:
        (tmp_path / name).parent.mkdir(parents=True, exist_ok=True)
        shutil.copy(SOURCE / name, tmp_path / name)
    return tmp_path


def edit(tree, name, old, new):
    path = tree / name
    text = path.read_text()
    assert old in text, f"{name} lacks {old!r}"
    path.write_text(text.replace(old, new, 1))


def test_the_files_as_they_are_agree(tree):
    assert check.differences(tree) == []


@pytest.mark.parametrize("name, old, new, found", [
    # One routine's name swapped for another's: the count still agrees.
    ("debian/libkt38if1.symbols", " KT38IF_PUGVISC@Base", " KT38IF_PUGENTHM@Base",
     ["debian/libkt38if1.symbols: lacks KT38IF_PUGVISC",
      "debian/libkt38if1.symbols: repeats KT38IF_PUGENTHM"]),
    ("tests/abi/kt38if.abi", "<elf-symbol name='KT38IF_PUGVISC'",
     "<elf-symbol name='KT38IF_PUGVISX'",
     ["tests/abi/kt38if.abi: lacks KT38IF_PUGVISC",
      "tests/abi/kt38if.abi: has, not in the table, KT38IF_PUGVISX"]),
])
def test_a_file_that_differs_is_named(tree, name, old, new, found):
    edit(tree, name, old, new)
    assert check.differences(tree) == found


@pytest.mark.parametrize("name, line_start", [
    ("tests/windows/msvc_host/msvc_host.c", "KT38IF_PUGVISC("),
    ("debian/libkt38if1.symbols", "KT38IF_PUGVISC@Base"),
])
def test_a_name_written_twice_is_named(tree, name, line_start):
    path = tree / name
    lines = path.read_text().splitlines(keepends=True)
    at = next(i for i, line in enumerate(lines) if line.lstrip().startswith(line_start))
    path.write_text("".join(lines[:at + 1] + lines[at:]))
    assert check.differences(tree) == [f"{name}: repeats KT38IF_PUGVISC"]


def test_the_table_is_compared_with_the_header_by_kind(tree):
    # Two rows of the table swap their kinds, so the table's kinds are
    # those of the header, but not routine by routine.
    table = json.loads((tree / "src/routines.json").read_text())
    rows = table["routines"]
    rows[0]["kind"], rows[1]["kind"] = rows[1]["kind"], rows[0]["kind"]
    (tree / "src/routines.json").write_text(json.dumps(table))
    assert check.differences(tree) == [
        "include/kt38if.h: declares KT38IF_PUAVMOLW with the mean_molecular_weight "
        "signature, not a row of the table",
        "include/kt38if.h: declares KT38IF_PUMOLWTS with the molecular_weights signature, "
        "not a row of the table",
        "include/kt38if.h: declares no KT38IF_PUAVMOLW with the molecular_weights signature",
        "include/kt38if.h: declares no KT38IF_PUMOLWTS with the mean_molecular_weight "
        "signature"]


def test_a_routine_the_header_declares_twice_is_named(tree):
    header = (tree / "include/kt38if.h").read_text()
    declaration = header[header.index("KT38IF_API void KT38IF_PUGVISC("):]
    declaration = declaration[:declaration.index(";") + 1]
    (tree / "include/kt38if.h").write_text(header + "\n" + declaration + "\n")
    assert check.differences(tree) == [
        "include/kt38if.h: declares KT38IF_PUGVISC more than once"]


def write(tree, table):
    (tree / "table.json").write_text(json.dumps(table))
    out = tree / "out"
    return subprocess.run([sys.executable, str(WRITE_ROUTINES), str(tree / "table.json"),
                           str(out / "kt38if.exports"), str(out / "routine_list.h"),
                           str(out / "_routines.py"), str(out / "kt38if.f90"),
                           str(out / "routines.js"), str(out / "routines.d.ts")],
                          capture_output=True, text=True, check=False)


def test_the_table_writes_every_file(tree):
    table = json.loads((SOURCE / "src/routines.json").read_text())
    assert write(tree, table).returncode == 0
    names = [row["name"] for row in table["routines"]]
    exports = (tree / "out" / "kt38if.exports").read_text().split()
    assert [word for word in exports if word.startswith("KT38IF_")] == names
    for generated in ("routine_list.h", "_routines.py", "kt38if.f90", "routines.js",
                      "routines.d.ts"):
        text = (tree / "out" / generated).read_text()
        assert all(text.count(name) >= 1 for name in names), generated
    # The vector loop's numbers and what the same-bits checks expect, as the
    # table gives them, for C++ and for Python.
    header = (tree / "out" / "routine_list.h").read_text()
    python = (tree / "out" / "_routines.py").read_text()
    for row in table["routines"]:
        if "vector" in row:
            assert f"#define KT38IF_VECTOR_{row['name'][7:]} {row['vector']}\n" in header
            assert f"    {row['name']!r}: {row['vector']},\n" in python
    digest, results = table["same_bits"]["digest"], table["same_bits"]["results"]
    assert f"#define KT38IF_SAME_BITS_DIGEST UINT64_C({digest})\n" in header
    assert f"#define KT38IF_SAME_BITS_RESULTS {results}\n" in header
    assert f"SAME_BITS_DIGEST = {digest}\nSAME_BITS_RESULTS = {results}\n" in python


@pytest.mark.parametrize("same_bits, message", [
    ({"digest": "0xe7497bbacba88e7", "results": 396922}, "is not 0x and 16 hexadecimal digits"),
    ({"digest": "e7497bbacba88e73ab", "results": 396922}, "is not 0x and 16 hexadecimal digits"),
    ({"digest": "0xe7497bbacba88e7g", "results": 396922}, "is not 0x and 16 hexadecimal digits"),
    ({"digest": "0xe7497bbacba88e73", "results": 0}, "same_bits.results 0 is not a count"),
    ({"digest": "0xe7497bbacba88e73", "results": "396922"}, "is not a count"),
    ({"digest": "0xe7497bbacba88e73"}, "same_bits.results None is not a count"),
])
def test_a_broken_same_bits_is_refused(tree, same_bits, message):
    table = json.loads((SOURCE / "src/routines.json").read_text())
    table["same_bits"] = same_bits
    run = write(tree, table)
    assert run.returncode != 0
    assert message in run.stderr
    assert not (tree / "out").exists()


@pytest.mark.parametrize("alter", [
    # Each takes the rows and gives the message, from the rows as they are.
    (lambda rows: rows.append(dict(rows[-1])) or
     f"the name {rows[-1]['name']} stands in more than one row"),
    (lambda rows: rows.append(dict(rows[-1], name="KT38IF_PUGNEW")) or
     f"the method {rows[-1]['method']} stands in more than one row"),
    (lambda rows: rows[2].update(kind="scalar") or
     f"{rows[2]['name']} is of no kind the header has"),
    (lambda rows: rows[2].pop("unit") and f"{rows[2]['name']} lacks unit"),
    (lambda rows: rows[2].update(name="kt38if_pugnew") or "kt38if_pugnew is not a KT38IF_PU"),
    (lambda rows: rows.clear() or "lists no routine"),
    # A vector number past the others, and one given twice.
    (lambda rows: rows[2].update(vector=7) or "are not 0, 1, ... each once"),
    (lambda rows: rows[3].update(vector=rows[2]["vector"]) or "are not 0, 1, ... each once"),
    (lambda rows: rows[3].update(vector="1") or "are not 0, 1, ... each once"),
])
def test_a_broken_table_is_refused(tree, alter):
    table = json.loads((SOURCE / "src/routines.json").read_text())
    message = alter(table["routines"])
    run = write(tree, table)
    assert run.returncode != 0
    assert message in run.stderr
    assert not (tree / "out").exists()
