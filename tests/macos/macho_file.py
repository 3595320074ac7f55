"""Reads a macOS dylib (a thin 64-bit Mach-O file) and lists what is wrong with it for a kt38if file: a host's
process must be able to load it with nothing but libSystem beside it, and
macOS must accept its ad-hoc signature.  check_dylib.py runs it on the built
files; the archive and wheel checks run it on every copy they ship.
"""

import hashlib
import struct
from pathlib import Path

MAGIC_64 = 0xFEEDFACF
FAT_MAGIC = 0xCAFEBABE
CPU_TYPES = {"arm64": 0x0100000C, "x86_64": 0x01000007}
MH_DYLIB = 6
# MH_NOUNDEFS, MH_DYLDLINK, MH_TWOLEVEL, MH_NO_REEXPORTED_DYLIBS: nothing
# undefined, two-level names, no library passed on to hosts.
HEADER_FLAGS = 0x1 | 0x4 | 0x80 | 0x100000
LIBSYSTEM = "/usr/lib/libSystem.B.dylib"

LC_SEGMENT_64 = 0x19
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


def uleb(data, at):
    value = shift = 0
    while True:
        byte = data[at]
        at += 1
        value |= (byte & 0x7F) << shift
        shift += 7
        if byte < 0x80:
            return value, at


def trie_exports(trie):
    """{name: (flags, address)} of every terminal of an export trie."""
    found, pending, seen = {}, [(0, "")], set()
    while pending:
        node, prefix = pending.pop()
        if node in seen:
            raise ValueError("the export trie has a cycle")
        seen.add(node)
        size, at = uleb(trie, node)
        if size:
            flags, inner = uleb(trie, at)
            address, _ = uleb(trie, inner)
            found[prefix] = (flags, address)
        at += size
        children = trie[at]
        at += 1
        for _ in range(children):
            end = trie.index(b"\0", at)
            edge = trie[at:end].decode()
            child, at = uleb(trie, end + 1)
            pending.append((child, prefix + edge))
    return found


def rebase_places(opcodes, segments):
    """(segment index, offset) of every rebase of the opcodes; a rebase of
    a type other than a pointer is reported as ValueError."""
    places, kind, segment, offset, at = [], 0, None, 0, 0
    while at < len(opcodes):
        byte = opcodes[at]
        at += 1
        opcode, immediate = byte & 0xF0, byte & 0x0F
        if opcode == 0x00:
            break
        if opcode == 0x10:
            kind = immediate
        elif opcode == 0x20:
            segment = immediate
            offset, at = uleb(opcodes, at)
        elif opcode == 0x30:
            step, at = uleb(opcodes, at)
            offset += step
        elif opcode == 0x40:
            offset += immediate * 8
        elif opcode in (0x50, 0x60, 0x70, 0x80):
            if opcode == 0x50:
                count, skip = immediate, 0
            elif opcode == 0x60:
                (count, at), skip = uleb(opcodes, at), 0
            elif opcode == 0x70:
                count = 1
                skip, at = uleb(opcodes, at)
            else:
                count, at = uleb(opcodes, at)
                skip, at = uleb(opcodes, at)
            for _ in range(count):
                if kind != 1:
                    raise ValueError(f"a rebase of type {kind}")
                places.append((segment, offset))
                offset += 8 + skip
                if segment is None or segment >= len(segments) or \
                        offset > segments[segment]["vmsize"] + 8 + skip:
                    return places
        else:
            raise ValueError(f"rebase opcode {byte:#x}")
    return places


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
        if (base, limit) != (text["fileoff"], text["filesize"]):
            found.append(f"the signature's executable segment {base:#x}+{limit:#x} is not "
                         f"__TEXT's {text['fileoff']:#x}+{text['filesize']:#x}")
    return found


def thin_findings(data, name, arch, minimum, sdk, exports, version):
    """What is wrong with one thin Mach-O dylib DATA (named NAME)."""
    found = []
    magic, cpu, _, filetype, ncmds, sizeofcmds, flags = struct.unpack_from("<IIIIIII", data, 0)
    if magic != MAGIC_64:
        return [f"magic {magic:#x}: not a 64-bit Mach-O file"]
    if cpu != CPU_TYPES[arch]:
        found.append(f"CPU type {cpu:#x}, expected {arch} ({CPU_TYPES[arch]:#x})")
    if filetype != MH_DYLIB:
        found.append(f"file type {filetype}, not a dylib")
    if flags != HEADER_FLAGS:
        found.append(f"header flags {flags:#x}, expected {HEADER_FLAGS:#x}")
    segments, dependencies, builds = [], [], []
    identity = uuid = signature = dyld_info = None
    at = 32
    for _ in range(ncmds):
        cmd, size = struct.unpack_from("<II", data, at)
        body = data[at:at + size]
        if cmd == LC_SEGMENT_64:
            segname = body[8:24].rstrip(b"\0").decode()
            vmaddr, vmsize, fileoff, filesize, _, initprot, nsects = \
                struct.unpack_from("<QQQQiiI", body, 24)
            segments.append({"name": segname, "vmaddr": vmaddr, "vmsize": vmsize,
                             "fileoff": fileoff, "filesize": filesize, "initprot": initprot})
            if initprot & 2 and initprot & 4:
                found.append(f"segment {segname} is both writable and executable")
            for s in range(nsects):
                section = 72 + 80 * s
                sectname = body[section:section + 16].rstrip(b"\0").decode()
                kind = struct.unpack_from("<I", body, section + 64)[0] & 0xFF
                if kind in SECTION_TYPES_REFUSED:
                    found.append(f"section {sectname} holds {SECTION_TYPES_REFUSED[kind]}")
        elif cmd in DYLIB_COMMANDS:
            offset = struct.unpack_from("<I", body, 8)[0]
            dependencies.append(body[offset:body.index(b"\0", offset)].decode())
        elif cmd == LC_ID_DYLIB:
            offset, _, current, compatibility = struct.unpack_from("<IIII", body, 8)
            identity = (body[offset:body.index(b"\0", offset)].decode(), current, compatibility)
        elif cmd == LC_UUID:
            uuid = body[8:24]
        elif cmd == LC_BUILD_VERSION:
            builds.append(struct.unpack_from("<III", body, 8))
        elif cmd == LC_CODE_SIGNATURE:
            signature = struct.unpack_from("<II", body, 8)
        elif cmd == LC_DYLD_INFO_ONLY:
            dyld_info = struct.unpack_from("<10I", body, 8)
        elif cmd not in PLAIN_COMMANDS:
            found.append(f"load command {cmd:#x}, which a kt38if dylib does not have")
        at += size
    if flags & 0x800000:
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
    if builds != [(PLATFORM_MACOS, minimum, sdk)]:
        shown = [(p, version_text(m), version_text(s)) for p, m, s in builds]
        found.append(f"build versions {shown}, expected macOS from "
                     f"{version_text(minimum)} with SDK {version_text(sdk)}")
    if uuid is None or uuid == bytes(16):
        found.append("no UUID")
    if dyld_info is None:
        found.append("no LC_DYLD_INFO_ONLY")
    else:
        rebase_off, rebase_size, _, bind_size, _, weak_size, _, lazy_size, export_off, \
            export_size = dyld_info
        if bind_size or weak_size or lazy_size:
            found.append(f"binds symbols ({bind_size} + {weak_size} weak + {lazy_size} lazy "
                         "bytes of bind opcodes)")
        try:
            for segment, offset in rebase_places(data[rebase_off:rebase_off + rebase_size],
                                                 segments):
                if segment is None or segment >= len(segments) or \
                        offset + 8 > segments[segment]["vmsize"] or \
                        segments[segment]["initprot"] & 4:
                    found.append(f"a rebase at {offset:#x} of segment {segment} lies outside "
                                 "the image's writable segments")
        except (ValueError, IndexError) as error:
            found.append(f"the rebases cannot be applied: {error}")
        try:
            names = trie_exports(data[export_off:export_off + export_size])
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
    text = next((s for s in segments if s["name"] == "__TEXT"), None)
    if signature is None or text is None:
        found.append("no code signature" if signature is None else "no __TEXT segment")
    else:
        found += signature_findings(data, *signature, text, name)
    return found


def build_version(data):
    """(minimum, sdk) of a thin file's first LC_BUILD_VERSION, each as a
    tuple (major, minor, patch); None if it has none."""
    ncmds = struct.unpack_from("<I", data, 16)[0]
    at = 32
    for _ in range(ncmds):
        cmd, size = struct.unpack_from("<II", data, at)
        if cmd == LC_BUILD_VERSION:
            _, minimum, sdk = struct.unpack_from("<III", data, at + 8)
            return tuple((v >> 16, (v >> 8) & 0xFF, v & 0xFF) for v in (minimum, sdk))
        at += size
    return None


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


def slices(data):
    """{arch: bytes} of a universal file's slices (fat_header and fat_arch,
    big-endian); None for a file that is not universal."""
    if len(data) < 8 or struct.unpack_from(">I", data, 0)[0] != FAT_MAGIC:
        return None
    archs = {cpu: arch for arch, cpu in CPU_TYPES.items()}
    found = {}
    for index in range(struct.unpack_from(">I", data, 4)[0]):
        cpu, _, offset, size, _ = struct.unpack_from(">IIIII", data, 8 + 20 * index)
        found[archs.get(cpu, hex(cpu))] = data[offset:offset + size]
    return found
