"""Lists what is wrong with a macOS dylib (a thin 64-bit Mach-O file, read
by tests/support/binary_formats.py) for a kt38if file: a host's process must be able to load it with nothing but libSystem beside it, and
macOS must accept its ad-hoc signature.  check_dylib.py runs it on the built
files; the archive and wheel checks run it on every copy they ship.
"""

import hashlib
import struct
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "support"))
import binary_formats  # noqa: E402  (tests/support, found by the path above)
from binary_formats import CPU_TYPES, FAT_MAGIC, MACHO_MAGIC_64 as MAGIC_64  # noqa: E402,F401

MH_DYLIB = 6
# MH_NOUNDEFS, MH_DYLDLINK, MH_TWOLEVEL, MH_NO_REEXPORTED_DYLIBS: nothing
# undefined, two-level names, no library passed on to hosts.
HEADER_FLAGS = 0x1 | 0x4 | 0x80 | 0x100000
LIBSYSTEM = "/usr/lib/libSystem.B.dylib"

LC_ID_DYLIB = 0xD
LC_UUID = 0x1B
LC_CODE_SIGNATURE = 0x1D
LC_DYLD_INFO_ONLY = 0x80000022
LC_BUILD_VERSION = 0x32
# Every command that names a library the file needs: plain, weak,
# re-exported, lazy, upward.
DYLIB_COMMANDS = {0xC, 0x80000018, 0x8000001F, 0x20, 0x80000023}
# What else a kt38if dylib holds: the symbol tables, function starts and
# data-in-code entries.
PLAIN_COMMANDS = {0x2, 0xB, 0x26, 0x29}
PLATFORM_MACOS = 1

SECTION_TYPES_REFUSED = {0x9: "initialisers", 0xA: "finalisers", 0x16: "initialisers",
                         0x11: "thread-local data", 0x12: "thread-local data",
                         0x13: "thread-local data", 0x14: "thread-local data",
                         0x15: "thread-local initialisers"}

CSMAGIC_EMBEDDED_SIGNATURE = 0xFADE0CC0
CSMAGIC_CODEDIRECTORY = 0xFADE0C02
CS_ADHOC = 0x2
CS_HASHTYPE_SHA256 = 2
SIGNATURE_PAGE = 12  # log2 of 4096


def version_text(packed):
    """A Mach-O version (xxxx.yy.zz in 16.8.8 bits) as text."""
    return f"{packed >> 16}.{(packed >> 8) & 0xFF}.{packed & 0xFF}"


def signature_findings(data, dataoff, datasize, text, name):
    """What is wrong with the ad-hoc signature at DATAOFF: its CodeDirectory
    must hash, with SHA-256, every 4096-byte page of the file before the
    signature, and the file must end with the signature."""
    found = []
    if dataoff + datasize != len(data):
        found.append(f"the signature ({dataoff}+{datasize}) does not end the file "
                     f"({len(data)} bytes)")
    blob = data[dataoff:dataoff + datasize]
    magic, _, count = struct.unpack_from(">III", blob, 0)
    if magic != CSMAGIC_EMBEDDED_SIGNATURE:
        return found + [f"the signature's magic {magic:#x}, not {CSMAGIC_EMBEDDED_SIGNATURE:#x}"]
    slots = dict(struct.unpack_from(">II", blob, 12 + 8 * i) for i in range(count))
    if set(slots) != {0}:
        found.append(f"the signature holds blobs {sorted(slots)}, expected the CodeDirectory alone")
    if 0 not in slots:
        return found + ["the signature has no CodeDirectory"]
    directory = blob[slots[0]:]
    (magic, _, version, flags, hash_offset, ident_offset, special_slots, code_slots, code_limit,
     hash_size, hash_type, _, page_size) = struct.unpack_from(">IIIIIIIIIBBBB", directory, 0)
    if magic != CSMAGIC_CODEDIRECTORY:
        return found + [f"the CodeDirectory's magic {magic:#x}"]
    if flags & CS_ADHOC == 0:
        found.append(f"the CodeDirectory's flags {flags:#x} lack CS_ADHOC")
    if (hash_type, hash_size, page_size) != (CS_HASHTYPE_SHA256, 32, SIGNATURE_PAGE):
        found.append(f"the CodeDirectory hashes with type {hash_type}, {hash_size} bytes, "
                     f"pages of 2^{page_size}; expected SHA-256 of 4096-byte pages")
        return found
    if special_slots != 0:
        found.append(f"the CodeDirectory has {special_slots} special slots, expected none")
    identifier = directory[ident_offset:directory.index(b"\0", ident_offset)].decode()
    if identifier != name:
        found.append(f"the signature's identifier is {identifier}, expected {name}")
    if code_limit != dataoff:
        found.append(f"the signature covers {code_limit} bytes, not the {dataoff} before it")
    pages = (code_limit + 4095) // 4096
    if code_slots != pages:
        found.append(f"the signature has {code_slots} page hashes for {pages} pages")
    for page in range(min(code_slots, pages)):
        want = directory[hash_offset + 32 * page:hash_offset + 32 * (page + 1)]
        got = hashlib.sha256(data[4096 * page:min(4096 * (page + 1), code_limit)]).digest()
        if want != got:
            found.append(f"the signature's hash of page {page} does not match the file")
    if version >= 0x20400:
        base, limit = struct.unpack_from(">QQ", directory, 64)
        if (base, limit) != (text.fileoff, text.filesize):
            found.append(f"the signature's executable segment {base:#x}+{limit:#x} is not "
                         f"__TEXT's {text.fileoff:#x}+{text.filesize:#x}")
    return found


def thin_findings(data, name, arch, minimum, sdk, exports, version):
    """What is wrong with one thin Mach-O dylib DATA (named NAME)."""
    found = []
    try:
        file = binary_formats.MachO(data)
    except ValueError as error:
        return [str(error)]
    header = file.header
    if header.cpu != CPU_TYPES[arch]:
        found.append(f"CPU type {header.cpu:#x}, expected {arch} ({CPU_TYPES[arch]:#x})")
    if header.filetype != MH_DYLIB:
        found.append(f"file type {header.filetype}, not a dylib")
    if header.flags != HEADER_FLAGS:
        found.append(f"header flags {header.flags:#x}, expected {HEADER_FLAGS:#x}")
    segments = file.segments()
    for segment in segments:
        if segment.initprot & 2 and segment.initprot & 4:
            found.append(f"segment {segment.name} is both writable and executable")
        for section in segment.sections:
            kind = section.flags & 0xFF
            if kind in SECTION_TYPES_REFUSED:
                found.append(f"section {section.name} holds {SECTION_TYPES_REFUSED[kind]}")
    dependencies = []
    identity = uuid = signature = dyld_info = None
    for cmd, _, body in file.commands:
        if cmd in DYLIB_COMMANDS:
            offset = struct.unpack_from("<I", body, 8)[0]
            dependencies.append(body[offset:body.index(b"\0", offset)].decode())
        elif cmd == LC_ID_DYLIB:
            offset, _, current, compatibility = struct.unpack_from("<IIII", body, 8)
            identity = (body[offset:body.index(b"\0", offset)].decode(), current, compatibility)
        elif cmd == LC_UUID:
            uuid = body[8:24]
        elif cmd == LC_CODE_SIGNATURE:
            signature = struct.unpack_from("<II", body, 8)
        elif cmd == LC_DYLD_INFO_ONLY:
            dyld_info = struct.unpack_from("<10I", body, 8)
        elif cmd not in PLAIN_COMMANDS | {binary_formats.LC_SEGMENT_64, LC_BUILD_VERSION}:
            found.append(f"load command {cmd:#x}, which a kt38if dylib does not have")
    if header.flags & 0x800000:
        found.append("the header says the file has thread-local data")
    if dependencies != [LIBSYSTEM]:
        found.append(f"depends on {', '.join(dependencies) or 'nothing'}; expected {LIBSYSTEM} "
                     "alone")
    if identity is None or identity[0] != "@rpath/" + name:
        found.append(f"install name {identity and identity[0]}, expected @rpath/{name}")
    elif version is not None:
        major = int(version.split(".")[0])
        want = (version, f"{major}.0.0")
        got = (version_text(identity[1]), version_text(identity[2]))
        if got != want:
            found.append(f"current and compatibility versions {got}, expected {want}")
    builds = file.build_versions()
    if builds != [(PLATFORM_MACOS, minimum, sdk)]:
        shown = [(p, version_text(m), version_text(s)) for p, m, s in builds]
        found.append(f"build versions {shown}, expected macOS from "
                     f"{version_text(minimum)} with SDK {version_text(sdk)}")
    if uuid is None or uuid == bytes(16):
        found.append("no UUID")
    if dyld_info is None:
        found.append("no LC_DYLD_INFO_ONLY")
    else:
        found += dyld_info_findings(data, dyld_info, segments, exports)
    text = next((s for s in segments if s.name == "__TEXT"), None)
    if signature is None or text is None:
        found.append("no code signature" if signature is None else "no __TEXT segment")
    else:
        found += signature_findings(data, *signature, text, name)
    return found


def dyld_info_findings(data, dyld_info, segments, exports):
    """What is wrong with the binds, rebases and exports LC_DYLD_INFO_ONLY
    gives: no binds, every rebase a pointer in a writable segment, and
    exactly the EXPORTS (None: the array loop's own names)."""
    found = []
    rebase_off, rebase_size, _, bind_size, _, weak_size, _, lazy_size, export_off, \
        export_size = dyld_info
    if bind_size or weak_size or lazy_size:
        found.append(f"binds symbols ({bind_size} + {weak_size} weak + {lazy_size} lazy "
                     "bytes of bind opcodes)")
    try:
        for segment, offset in binary_formats.rebase_places(
                data[rebase_off:rebase_off + rebase_size], [s.vmsize for s in segments]):
            if segment is None or segment >= len(segments) or \
                    offset + 8 > segments[segment].vmsize or segments[segment].initprot & 4:
                found.append(f"a rebase at {offset:#x} of segment {segment} lies outside "
                             "the image's writable segments")
    except (ValueError, IndexError) as error:
        found.append(f"the rebases cannot be applied: {error}")
    try:
        names = binary_formats.trie_exports(data[export_off:export_off + export_size])
    except (ValueError, IndexError) as error:
        found.append(f"the export trie cannot be read: {error}")
        names = {}
    odd = sorted(n for n, (f, _) in names.items() if f != 0)
    if odd:
        found.append(f"exports {', '.join(odd)} are not plain symbols of the file")
    if exports is None:
        if not names or any(not n.startswith("_kt38if_array_") for n in names):
            found.append(f"exports {', '.join(sorted(names))}, expected the array loop's "
                         "_kt38if_array_ names")
    elif sorted(names) != sorted(exports):
        found.append(f"exports {', '.join(sorted(names))}; expected {', '.join(sorted(exports))}")
    return found


def build_version(data):
    """(minimum, sdk) of a thin file's first LC_BUILD_VERSION, each as a
    tuple (major, minor, patch); None if it has none."""
    builds = binary_formats.MachO(data).build_versions()
    if not builds:
        return None
    return tuple((v >> 16, (v >> 8) & 0xFF, v & 0xFF) for v in builds[0][1:])


def minimum_macos(data):
    found = build_version(data)
    return found and found[0]


def sdk_macos(data):
    found = build_version(data)
    return found and found[1]


def packed_version(value):
    """A version (text or a tuple) in Mach-O's 16.8.8 bits."""
    if isinstance(value, str):
        value = [int(p) for p in value.split(".")]
    parts = list(value) + [0, 0]
    return parts[0] << 16 | parts[1] << 8 | parts[2]


def findings(path, arch, minimum, sdk, exports=None, version=None):
    """What is wrong with the thin dylib at PATH for ARCH: MINIMUM and SDK
    are versions (as text or tuples), EXPORTS the names as the trie spells
    them (None for the array loop), VERSION the project's (None for a file
    without one)."""
    return thin_findings(Path(path).read_bytes(), Path(path).name, arch, packed_version(minimum),
                         packed_version(sdk), exports, version)


slices = binary_formats.slices
