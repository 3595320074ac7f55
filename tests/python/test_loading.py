"""How the package opens, checks and loads a file, what a Library pickles
to, and the messages of its errors.  Which file the search picks is the
shared table's (tests/search_order/); these are the package's own ways.

Environment: KT38IF_PLANTED_LIBRARY names a library whose molecular weights
are 666, so that a test can tell which file was loaded, and
KT38IF_INCOMPLETE_LIBRARY one without the routines.
"""

import concurrent.futures
import multiprocessing
import os
import pickle
import shutil
import struct
import subprocess
import sys

import pytest

import kt38if
from kt38if import _array_loop, _loading

pytestmark = pytest.mark.skipif(sys.platform == "win32", reason="the checks of ELF files")

# A folder name no message may print raw: a newline, a terminal escape and a
# byte that is not UTF-8.
HOSTILE = "a\nb\x1b[31m" + os.fsdecode(b"\xff")
HOSTILE_SHOWN = "a\\x0ab\\x1b[31m\\xff"


def real_library():
    return kt38if.Library().path


def planted_library():
    planted = os.environ.get("KT38IF_PLANTED_LIBRARY")
    if not planted:
        pytest.skip("KT38IF_PLANTED_LIBRARY names no library")
    return planted


# The test tools' ELF reader (tests/support/binary_formats.py), apart from
# the package's own checker that these tests try.
sys.path.append(os.path.join(os.path.dirname(__file__), os.pardir, "support"))
from binary_formats import ELF_FIELDS, Elf, PT_DYNAMIC, PT_LOAD, PT_NOTE  # noqa: E402


def last_load_end(data):
    return max(h.offset + h.filesz for h in Elf(data).program_headers() if h.type == PT_LOAD)


def header_of(data, kind):
    """Where the first program header of KIND lies in the file."""
    return next(h.at for h in Elf(data).program_headers() if h.type == kind)


def patched(data, offset, layout, value):
    out = bytearray(data)
    struct.pack_into(layout, out, offset, value)
    return bytes(out)


def with_field(data, name, value, order="<"):
    """DATA with the ELF header's field NAME set to VALUE."""
    offset, code = ELF_FIELDS[name]
    return patched(data, offset, order + code, value)


def note_past_the_end(data):
    """The first note segment moved so that it ends past the end of the
    file, its start still inside."""
    return patched(data, header_of(data, PT_NOTE) + 8, "<Q", len(data) - 8)


def big_endian(data):
    """The byte order flipped, and the machine written in that order, so
    that only the byte order tells it from this processor's."""
    return with_field(patched(data, 5, "B", 2), "e_machine", Elf(data).machine, ">")


def other_machine(data):
    return with_field(data, "e_machine", 183 if Elf(data).machine == 62 else 62)


def dynamic_outside(data):
    """The dynamic segment's address moved past every loadable segment."""
    return patched(data, header_of(data, PT_DYNAMIC) + 16, "<Q", 1 << 40)


OTHER_KIND = "an ELF file for another kind of processor"
DAMAGED = [
    ("not_elf", lambda data: b"not a library\n" * 20, "not an ELF file"),
    ("cut_in_the_elf_header", lambda data: data[:40], "truncated or damaged"),
    ("cut_at_3000_bytes", lambda data: data[:3000], "truncated or damaged"),
    ("cut_inside_its_last_segment", lambda data: data[:last_load_end(data) - 16],
     "truncated or damaged"),
    ("note_past_the_end", note_past_the_end, "truncated or damaged"),
    ("program_headers_past_the_end", lambda data: with_field(data, "e_phnum", 0xFFFF),
     "truncated or damaged"),
    ("program_header_size", lambda data: with_field(data, "e_phentsize", 64),
     "truncated or damaged"),
    ("dynamic_outside", dynamic_outside,
     "truncated or damaged \\(its dynamic section lies outside every loadable segment"),
    ("32_bit_class", lambda data: patched(data, 4, "B", 1), OTHER_KIND),
    ("big_endian", big_endian, OTHER_KIND),
    ("other_machine", other_machine, OTHER_KIND),
]


@pytest.mark.parametrize("name, damage, message", DAMAGED, ids=[case[0] for case in DAMAGED])
def test_a_damaged_file_is_an_os_error_naming_it(tmp_path, name, damage, message):
    with open(real_library(), "rb") as whole:
        data = whole.read()
    path = tmp_path / f"{name}.so"
    path.write_bytes(damage(data))
    with pytest.raises(OSError, match=f"^cannot load the kt38if library {path}: {message}"):
        kt38if.Library(path)


@pytest.mark.parametrize("size", ["at_the_limit", "past_the_limit"])
def test_a_file_larger_than_the_limit_is_refused_before_reading(tmp_path, size):
    path = tmp_path / "sparse.so"
    shutil.copy(real_library(), path)
    os.truncate(path, _loading.LARGEST_FILE + (size == "past_the_limit"))
    if size == "at_the_limit":
        assert kt38if.Library(path).molecular_weights().tolist() == [28.0, 32.0]
    else:
        with pytest.raises(OSError, match=f"{path}: larger than 64 MiB"):
            kt38if.Library(path)


def test_a_copy_cut_right_after_its_last_segment_passes_the_layout_checks(tmp_path):
    # Its segments end at the file's last byte; its section headers, where
    # the routines are looked up, are cut off.
    with open(real_library(), "rb") as whole:
        data = whole.read()
    path = tmp_path / "cut.so"
    path.write_bytes(data[:last_load_end(data)])
    with pytest.raises(OSError, match=f"{path}: not a kt38if library \\(it lacks the routine "):
        kt38if.Library(path)


@pytest.mark.parametrize("kind", ["fifo", "folder"])
def test_what_is_not_a_regular_file_is_refused_without_waiting(tmp_path, kind):
    path = tmp_path / f"{kind}.so"
    if kind == "fifo":
        os.mkfifo(path)
    else:
        path.mkdir()
    with pytest.raises(OSError, match=f"{path}: not a regular file"):
        kt38if.Library(path)


def test_two_files_loaded_one_after_the_other_are_two_libraries(tmp_path):
    # Each file is loaded through its own descriptor; one closed and reused
    # would make the system loader hand back the file loaded first.
    first, second = tmp_path / "first.so", tmp_path / "second.so"
    shutil.copy(real_library(), first)
    shutil.copy(planted_library(), second)
    assert kt38if.Library(first).molecular_weights().tolist() == [28.0, 32.0]
    assert kt38if.Library(second).molecular_weights().tolist() == [666.0, 666.0]
    assert kt38if.Library(first).molecular_weights().tolist() == [28.0, 32.0]


def test_a_reused_descriptor_name_never_gives_another_library(tmp_path):
    # The planted library kept loaded under the names of the lowest free
    # descriptors, which are then closed: the next files opened get them.
    import ctypes
    path = tmp_path / "real.so"
    shutil.copy(real_library(), path)
    descriptors = [os.open(planted_library(), os.O_RDONLY | os.O_CLOEXEC) for _ in range(16)]
    for descriptor in descriptors:
        ctypes.CDLL(f"/proc/self/fd/{descriptor}", mode=os.RTLD_NOW | os.RTLD_NODELETE)
    for descriptor in descriptors:
        os.close(descriptor)
    assert kt38if.Library(path).molecular_weights().tolist() == [28.0, 32.0]


def descriptors_of(path):
    """This process's open descriptors of the file at path."""
    found = []
    for name in os.listdir("/proc/self/fd"):
        try:
            if os.readlink(f"/proc/self/fd/{name}") == os.path.realpath(path):
                found.append(int(name))
        except OSError:
            pass  # the descriptor listdir itself held
    return found


def sealed_copies():
    """This process's open descriptors of the loaded sealed copies."""
    return [name for name in os.listdir("/proc/self/fd")
            if os.path.exists(f"/proc/self/fd/{name}") and
            os.readlink(f"/proc/self/fd/{name}").startswith("/memfd:kt38if-library")]


def test_a_loaded_file_keeps_one_sealed_copy_closed_on_exec(tmp_path):
    import fcntl  # POSIX only
    path = tmp_path / "kept.so"
    shutil.copy(real_library(), path)
    before = set(sealed_copies())
    for _ in range(20):
        kt38if.Library(path)
    assert descriptors_of(path) == []
    kept = [int(name) for name in set(sealed_copies()) - before]
    assert len(kept) == 1
    assert fcntl.fcntl(kept[0], fcntl.F_GETFD) & fcntl.FD_CLOEXEC
    seals = fcntl.F_SEAL_WRITE | fcntl.F_SEAL_SHRINK | fcntl.F_SEAL_GROW | fcntl.F_SEAL_SEAL
    assert fcntl.fcntl(kept[0], fcntl.F_GET_SEALS) & seals == seals


def test_a_file_replaced_at_its_path_is_loaded_again(tmp_path):
    # Known by its device and inode: the path alone would give back the
    # library loaded from it first.
    path = tmp_path / "replaced.so"
    shutil.copy(real_library(), path)
    assert kt38if.Library(path).molecular_weights().tolist() == [28.0, 32.0]
    shutil.copy(planted_library(), tmp_path / "next.so")
    os.replace(tmp_path / "next.so", path)
    assert kt38if.Library(path).molecular_weights().tolist() == [666.0, 666.0]


def test_a_file_the_system_loader_refuses_is_named_by_its_path(tmp_path):
    with open(real_library(), "rb") as whole:
        data = whole.read()
    path = tmp_path / "executable.so"
    path.write_bytes(patched(data, 16, "<H", 2))  # ET_EXEC, which no loader takes
    with pytest.raises(OSError) as raised:
        kt38if.Library(path)
    message = str(raised.value)
    assert message.startswith(f"cannot load the kt38if library {path}: ")
    assert "/proc/self/fd" not in message


def test_a_library_without_the_routines_is_refused_before_it_runs():
    # Its initialiser writes a line to standard error the moment it is loaded.
    incomplete = os.environ.get("KT38IF_INCOMPLETE_LIBRARY")
    if not incomplete:
        pytest.skip("KT38IF_INCOMPLETE_LIBRARY names no library")
    run = subprocess.run([sys.executable, "-c", "import sys, kt38if; kt38if.Library(sys.argv[1])",
                          incomplete], env=dict(os.environ, PYTHONDONTWRITEBYTECODE="1"),
                         capture_output=True, text=True, timeout=60, check=False)
    assert run.returncode == 1
    assert "initialiser" not in run.stderr
    assert ("not a kt38if library (it lacks the routine KT38IF_PUAVMOLW as a defined global "
            "function)") in run.stderr.splitlines()[-1]


@pytest.mark.parametrize("path", ["", "lib\0kt38if.so"])
def test_an_empty_path_or_one_with_a_nul_is_a_value_error(path):
    with pytest.raises(ValueError, match="empty|NUL"):
        kt38if.Library(path)


@pytest.mark.parametrize("kind", ["missing", "variable", "fifo", "symbolic_link_loop",
                                  "incomplete"])
def test_messages_escape_the_paths_they_name(tmp_path, monkeypatch, kind):
    folder = tmp_path / HOSTILE
    folder.mkdir()
    path = folder / "kt38if.so"
    if kind == "fifo":
        os.mkfifo(path)
    elif kind == "symbolic_link_loop":
        path.symlink_to(path)
    elif kind == "incomplete":
        incomplete = os.environ.get("KT38IF_INCOMPLETE_LIBRARY")
        if not incomplete:
            pytest.skip("KT38IF_INCOMPLETE_LIBRARY names no library")
        shutil.copy(incomplete, path)
    if kind == "variable":
        monkeypatch.setenv("KT38IF_LIBRARY", str(path))
    with pytest.raises(OSError) as raised:
        kt38if.Library(None if kind == "variable" else path)
    message = str(raised.value)
    assert f"{tmp_path}/{HOSTILE_SHOWN}/kt38if.so" in message
    assert message.endswith(" (from KT38IF_LIBRARY)") == (kind == "variable")
    assert "\n" not in message and "\x1b" not in message


def package_copy(tmp_path, folder_name="site"):
    """The package copied into tmp_path/folder_name/kt38if, without a
    library of its own and without a record of an install tree."""
    site = tmp_path / folder_name
    package = site / "kt38if"
    shutil.copytree(os.path.dirname(kt38if.__file__), package,
                    ignore=shutil.ignore_patterns(_loading.LIBRARY_NAME, "_installed.py",
                                                  "__pycache__"))
    return site, package


def run_python(script, site, cwd, **environment):
    env = {key: value for key, value in os.environ.items()
           if key not in ("KT38IF_LIBRARY", "LD_LIBRARY_PATH")}
    env.update(PYTHONPATH=str(site), PYTHONDONTWRITEBYTECODE="1", **environment)
    return subprocess.run([sys.executable, "-c", script], cwd=cwd, env=env, capture_output=True,
                          text=True, timeout=60, check=False)


SPAWNED = """
import concurrent.futures, multiprocessing, kt38if
try:
    library = kt38if.Library()
except OSError as error:
    print("refused:", error)
else:
    context = multiprocessing.get_context("spawn")
    with concurrent.futures.ProcessPoolExecutor(1, mp_context=context) as pool:
        print("loaded:", library.path, pool.submit(library.molecular_weights).result().tolist())
"""


def test_nothing_found_names_every_place_and_loads_no_other_file(tmp_path):
    # 1.3.0 then asked the system loader, which took the library on
    # LD_LIBRARY_PATH and recorded its bare name: a spawned worker loaded the
    # file planted in its current folder.
    site, package = package_copy(tmp_path, HOSTILE)
    elsewhere = tmp_path / "elsewhere"
    elsewhere.mkdir()
    shutil.copy(real_library(), elsewhere / _loading.LIBRARY_NAME)
    shutil.copy(planted_library(), tmp_path / _loading.LIBRARY_NAME)
    run = run_python(SPAWNED, site, tmp_path, LD_LIBRARY_PATH=str(elsewhere))
    assert run.returncode == 0, run.stderr
    place = f"{tmp_path}/{HOSTILE_SHOWN}/kt38if/{_loading.LIBRARY_NAME}"
    assert run.stdout == (f"refused: cannot find the kt38if library; tried: {place} "
                          f"(no such file); {_loading.HOW_TO_NAME}\n")


def describe(library):
    return library.path, library.molecular_weights().tolist()


def describe_pickled(pickled):
    """describe() of the Library unpickled here, or the OSError it raised
    (one raised while a worker unpickles its call ends the worker)."""
    try:
        return describe(pickle.loads(pickled))
    except OSError as error:
        return "OSError", str(error)


def test_a_library_pickles_to_exactly_its_file(tmp_path, monkeypatch):
    named = tmp_path / "named" / _loading.LIBRARY_NAME
    named.parent.mkdir()
    shutil.copy(real_library(), named)
    library = kt38if.Library(named)
    assert library.path == str(named)
    copy = pickle.loads(pickle.dumps(library))
    assert describe(copy) == (str(named), [28.0, 32.0])
    # A worker in a folder with a planted library, which the variable names
    # too: only the named file may answer.
    workers = tmp_path / "workers"
    workers.mkdir()
    shutil.copy(planted_library(), workers / _loading.LIBRARY_NAME)
    monkeypatch.chdir(workers)
    monkeypatch.setenv("KT38IF_LIBRARY", str(workers / _loading.LIBRARY_NAME))
    context = multiprocessing.get_context("spawn")
    with concurrent.futures.ProcessPoolExecutor(1, mp_context=context) as pool:
        assert pool.submit(describe, library).result() == (str(named), [28.0, 32.0])
        named.unlink()
        refused, message = pool.submit(describe_pickled, pickle.dumps(library)).result()
        assert refused == "OSError"
        assert message.startswith(f"cannot load the kt38if library {named}: ")


def test_a_damaged_array_loop_is_an_os_error_naming_it(tmp_path):
    site, package = package_copy(tmp_path, HOSTILE)
    loop = package / _array_loop.LOOP_NAME
    with open(loop, "rb") as whole:
        data = whole.read()
    script = "import kt38if, sys; kt38if.Library(sys.argv[1])"
    shown = f"{tmp_path}/{HOSTILE_SHOWN}/kt38if/{_array_loop.LOOP_NAME}"
    for cut, why in [(3000, "truncated or damaged"), (0, "not an ELF file"),
                     (None, "no such file")]:
        if cut is None:
            loop.unlink()
        else:
            loop.write_bytes(data[:cut])
        run = subprocess.run([sys.executable, "-c", script, real_library()], cwd=tmp_path,
                             env=dict(os.environ, PYTHONPATH=str(site),
                                      PYTHONDONTWRITEBYTECODE="1"),
                             capture_output=True, text=True, timeout=60, check=False)
        assert run.returncode == 1, run.stderr
        last_line = run.stderr.splitlines()[-1]
        assert last_line.startswith(f"OSError: cannot load the kt38if array loop {shown}: {why}")


def test_a_file_that_shrinks_while_read_is_refused(tmp_path):
    path = tmp_path / "shrunk.so"
    path.write_bytes(b"\x7fELF" + bytes(60))
    descriptor = os.open(path, os.O_RDONLY)
    try:
        # Its size as it was before it shrank by 100 bytes.
        with pytest.raises(_loading._Refused, match="cut while read"):
            _loading._read_file(descriptor, 164)
    finally:
        os.close(descriptor)


def pe_file(machine=0x8664, magic=0x20B, sections=1, raw_offset=0x200, raw_size=0x200):
    """A 64-bit PE file of one section, built here from the format's
    layout: DOS header, signature at 64, file header, optional header of
    240 bytes, section table, the section's data at 0x200."""
    data = bytearray(0x400)
    data[0:2] = b"MZ"
    struct.pack_into("<I", data, 0x3C, 64)
    data[64:68] = b"PE\0\0"
    struct.pack_into("<HHIIIHH", data, 68, machine, sections, 0, 0, 0, 240, 0x2022)
    struct.pack_into("<H", data, 88, magic)
    struct.pack_into("<II", data, 88 + 240 + 16, raw_size, raw_offset)
    return bytes(data)


PE_CASES = [
    ("whole", pe_file(raw_size=0x100), None),
    ("section_to_the_last_byte", pe_file(raw_offset=0x200, raw_size=0x200), None),
    ("not_mz", b"ZM" + pe_file()[2:], "not a PE file"),
    ("short", pe_file()[:40], "not a PE file"),
    ("header_past_the_end", patched(pe_file(), 0x3C, "<I", 0x3F0), "truncated or damaged"),
    ("no_signature", patched(pe_file(), 64, "<I", 0), "not a PE file"),
    ("other_machine", pe_file(machine=0xAA64), "another kind of processor"),
    ("32_bit", pe_file(magic=0x10B), "another kind of processor"),
    ("optional_header_past_the_end", patched(pe_file(), 84, "<H", 0x400), "truncated or damaged"),
    ("sections_past_the_end", pe_file(sections=40), "truncated or damaged"),
    ("section_past_the_end", pe_file(raw_size=0x201), "truncated or damaged"),
]


@pytest.mark.parametrize("name, data, message", PE_CASES, ids=[case[0] for case in PE_CASES])
def test_the_checks_of_a_windows_library(tmp_path, name, data, message):
    # Run here on the bytes: the Windows package reads its file the same way.
    reader = _loading._Reader(data)
    if message is None:
        _loading._check_pe(reader, 0x8664)
    else:
        with pytest.raises(_loading._Refused, match=message):
            _loading._check_pe(reader, 0x8664)


# Swaps until the test ends it, or at most 120 s, or once its test is gone.
SWAPPER = """
import os, sys, time
target, library, intruder = sys.argv[1:4]
folder = os.path.dirname(target)
with open(library, "rb") as whole:
    short = whole.read(100)
parent, end = os.getppid(), time.monotonic() + 120
while os.getppid() == parent and time.monotonic() < end:
    if intruder == "fifo":
        os.mkfifo(folder + "/next")
    else:
        with open(folder + "/next", "wb") as out:
            out.write(short)
    os.replace(folder + "/next", target)
    os.link(library, folder + "/next")
    os.replace(folder + "/next", target)
    if not sys.stdout.closed:
        print("swapping", flush=True)
        sys.stdout.close()
"""

# Each time through a new symbolic link to the folder: the system loader
# knows a file it loaded by its name, and would not open that name again.
LOADER = """
import os, sys, kt38if
folder, links, count = sys.argv[1], sys.argv[2], int(sys.argv[3])
refused = 0
for i in range(count):
    os.symlink(folder, f"{links}/{i}")
    try:
        kt38if.Library(f"{links}/{i}/library.so")
    except OSError:
        refused += 1
print(refused)
"""


@pytest.mark.parametrize("intruder", ["fifo", "short"])
def test_a_file_swapped_in_while_loading_is_an_os_error_or_the_library(tmp_path, intruder):
    # Swapped in between a check and a second open, a FIFO hung 1.3.0 and a
    # short file raised struct.error: one open file is checked and loaded.
    library = tmp_path / "whole.so"
    shutil.copy(real_library(), library)
    target = tmp_path / "library.so"
    os.link(library, target)
    swapper = subprocess.Popen([sys.executable, "-c", SWAPPER, str(target), str(library),
                                intruder], stdout=subprocess.PIPE, text=True)
    try:
        assert swapper.stdout.readline() == "swapping\n"
        (tmp_path / "links").mkdir()
        run = subprocess.run([sys.executable, "-c", LOADER, str(tmp_path), str(tmp_path / "links"),
                              "3000"],
                             env=dict(os.environ, PYTHONDONTWRITEBYTECODE="1"),
                             capture_output=True, text=True, timeout=60, check=False)
    finally:
        swapper.kill()
        swapper.wait()
        swapper.stdout.close()
    assert run.returncode == 0, run.stderr
    assert 0 <= int(run.stdout) <= 3000
