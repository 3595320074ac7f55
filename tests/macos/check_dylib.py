#!/usr/bin/env python3
"""Checks a macOS dylib by reading its file: exactly the exports of EXPORTS
(with the leading underscore of C names; "-" for the array loop's own), no
binds, initialisers or thread-local data, no rebase outside the image's
writable segments, libSystem as its one dependency, the header flags, the
install name and (when VERSION is given) the versions from it, the build
version, a UUID, and an ad-hoc signature whose page hashes match the file.
    check_dylib.py DYLIB ARCH MINIMUM SDK EXPORTS|- VERSION|-
"""

import sys
from pathlib import Path

from macho_file import findings


def main(dylib, arch, minimum, sdk, exports_file, version):
    exports = None
    if exports_file != "-":
        exports = ["_" + line.strip() for line in Path(exports_file).read_text().splitlines()
                   if line[:1].isupper()]
    found = findings(dylib, arch, minimum, sdk, exports, None if version == "-" else version)
    for finding in found:
        print(f"{dylib}: {finding}")
    if found:
        return 1
    print(f"{dylib}: {arch}, macOS {minimum} (SDK {sdk}), libSystem alone, no binds, "
          "signature verified")
    return 0


if __name__ == "__main__":
    if len(sys.argv) != 7:
        sys.exit(__doc__)
    sys.exit(main(*sys.argv[1:]))
