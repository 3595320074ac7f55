#!/usr/bin/env python3
"""Checks the dylibs of the macOS archive as shipped: each is a universal
file of exactly an arm64 and an x86_64 slice, each slice byte for byte the
file the suite ran under the test loader (in ARM64_BIN and X86_64_BIN),
and each passing the file check (macho_file.py) again, its signature's page
hashes recomputed.
    check_universal.py ARCHIVE ARM64_BIN X86_64_BIN EXPORTS VERSION
"""

import sys
import tarfile
from pathlib import Path

import macho_file


def main(archive, arm64_bin, x86_64_bin, exports_file, version):
    tested = {"arm64": Path(arm64_bin), "x86_64": Path(x86_64_bin)}
    exports = ["_" + line.strip() for line in Path(exports_file).read_text().splitlines()
               if line[:1].isupper()]
    found, checked = [], []
    with tarfile.open(archive) as packed:
        for member in packed.getmembers():
            if not member.isfile():
                continue
            data = packed.extractfile(member).read()
            universal = macho_file.slices(data)
            if universal is None:
                if data[:4] == macho_file.MAGIC_64.to_bytes(4, "little"):
                    found.append(f"{member.name} is a thin file, not universal")
                continue
            name = Path(member.name).name
            checked.append(name)
            if sorted(universal) != sorted(tested):
                found.append(f"{member.name} holds slices {sorted(universal)}, "
                             f"expected {sorted(tested)}")
            for arch, data_of_slice in universal.items():
                if arch not in tested:
                    continue
                if data_of_slice != (tested[arch] / name).read_bytes():
                    found.append(f"{member.name}'s {arch} slice is not {tested[arch] / name}, "
                                 "which the suite tested")
                is_library = not name.startswith("libkt38if_array")
                # The build version is the tested file's, which its own
                # check compared with the toolchain's.
                minimum, sdk = macho_file.build_version(data_of_slice) or ((0,), (0,))
                for finding in macho_file.thin_findings(
                        data_of_slice, name, arch, macho_file.packed_version(minimum),
                        macho_file.packed_version(sdk), exports if is_library else None,
                        version if is_library else None):
                    found.append(f"{member.name} ({arch}): {finding}")
    if sorted(checked) != ["libkt38if.1.dylib", "libkt38if_array.dylib"]:
        found.append(f"universal files {sorted(checked)}, expected the library and the array loop")
    for finding in found:
        print(finding)
    if found:
        return 1
    print(f"{Path(archive).name}: {', '.join(sorted(checked))} universal, their slices the tested "
          "files, signatures verified")
    return 0


if __name__ == "__main__":
    if len(sys.argv) != 6:
        sys.exit(__doc__)
    sys.exit(main(*sys.argv[1:]))
