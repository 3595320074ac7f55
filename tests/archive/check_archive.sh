#!/usr/bin/env bash
# Makes the release archive as the package step does (the archives are
# reproducible, so it is the same bytes), verifies its checksum file, unpacks
# it and checks it as shipped: exactly the files of FILE_LIST, the library
# byte for byte the one the suite tested, the unpacked table program printing
# through the unpacked library, and on Linux a CMake host built against the
# unpacked tree alone, and every folder and file with a fixed mode.  The
# archive stays in BUILD_DIR/archive-check, so that
# make.sh can compare it with the one the package step writes.
# FILE_LIST writes @VERSION@ for the version and @CONFIG@ for the build
# configuration in lower case (noconfig when there is none), as CMake names
# the exported targets file.  LIBRARY "-" leaves the library to the caller's
# own check (the macOS archive's universal files are no build's file), and
# no host is built here.
#   check_archive.sh BUILD_DIR TESTS_DIR FILE_LIST LIBRARY VERSION CONFIG [EMULATOR...]
set -euo pipefail
build=$1 tests=$2 file_list=$3 library=$4 version=$5 config=${6:-noconfig}
shift 6
out=$build/archive-check
rm -rf "$out"
mkdir -p "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Packed with umask 000: the modes in the archive must not follow the
# packager's umask (make.sh then finds the same bytes as the package step's).
(umask 000 && cpack --config "$build/CPackConfig.cmake" -B "$out" >"$work/cpack.log" 2>&1) ||
  { cat "$work/cpack.log" >&2; exit 1; }
shopt -s nullglob
archives=("$out"/kt38if-"$version"-*.tar.gz "$out"/kt38if-"$version"-*.zip)
shopt -u nullglob
if [ "${#archives[@]}" -ne 1 ]; then
  echo "expected one archive in $out, found ${#archives[@]}" >&2
  exit 1
fi
archive=${archives[0]}
# Byte for byte the form shasum -a 256 -c reads as well as sha256sum -c:
# the digest, two spaces, the name.
name=$(basename "$archive")
digest=$(sha256sum "$archive" | cut -d ' ' -f 1)
if ! printf '%s  %s\n' "$digest" "$name" | cmp -s - "$archive.sha256"; then
  echo "$name.sha256 is not the digest, two spaces and the name: $(od -c "$archive.sha256")" >&2
  exit 1
fi

mkdir "$work/unpacked"
(cd "$work/unpacked" && cmake -E tar xf "$archive")
root=$work/unpacked/$(basename "$archive" | sed -E 's/\.(tar\.gz|zip)$//')
(cd "$root" && find . -type f -o -type l | sed 's|^\./||' | LC_ALL=C sort) >"$work/found"
sed -e "s/@VERSION@/$version/" -e "s/@CONFIG@/$config/" "$file_list" | LC_ALL=C sort >"$work/expected"
if ! diff -u "$work/expected" "$work/found"; then
  echo "$(basename "$archive") holds other files than $file_list promises (diff above)" >&2
  exit 1
fi

# In the archive: folders 755, files 644 or 755, whatever the umask.
bad_modes=$(cmake -E tar tvf "$archive" |
  awk '$1 ~ /^d/ && $1 != "drwxr-xr-x" || $1 ~ /^-/ && $1 != "-rw-r--r--" && $1 != "-rwxr-xr-x"')
if [ -n "$bad_modes" ]; then
  printf 'entries with other modes than 755 and 644:\n%s\n' "$bad_modes" >&2
  exit 1
fi

# Every entry root's, whoever packed it: the tar header's uid and gid, the
# zip's Unix extra field.
python3 - "$archive" <<'PY'
import struct, sys, tarfile, zipfile
path = sys.argv[1]
if path.endswith(".zip"):
    owners = []
    for entry in zipfile.ZipFile(path).infolist():
        extra, found = entry.extra, None
        while len(extra) >= 4:
            tag, size = struct.unpack_from("<HH", extra)
            if tag == 0x7875:
                body = extra[4:4 + size]
                uid = int.from_bytes(body[2:2 + body[1]], "little")
                gid_at = 2 + body[1]
                gid = int.from_bytes(body[gid_at + 1:gid_at + 1 + body[gid_at]], "little")
                found = (uid, gid)
            extra = extra[4 + size:]
        owners.append((entry.filename, found or (0, 0)))
else:
    owners = [(m.name, (m.uid, m.gid, m.uname, m.gname)) for m in tarfile.open(path)]
bad = [(name, owner) for name, owner in owners if owner not in ((0, 0), (0, 0, "root", "root"))]
if bad:
    sys.exit(f"entries not owned by root (uid, gid[, names]): {bad[:5]}")
PY

# Packed again as another user, in a user namespace of its own: root packs
# as uid 1000, a user as root.  The bytes must not tell who packed them.
other=$work/other-packer
mkdir "$other"
if [ "$(id -u)" -eq 0 ]; then
  as_other=(unshare --user --map-user=1000 --map-group=1000 --)
else
  as_other=(unshare --user --map-root-user --)
fi
if "${as_other[@]}" true 2>/dev/null; then
  (umask 000 && "${as_other[@]}" cpack --config "$build/CPackConfig.cmake" \
    -B "$other" >"$work/cpack-other.log" 2>&1) || { cat "$work/cpack-other.log" >&2; exit 1; }
  if ! cmp "$archive" "$other/$name"; then
    echo "$name packed by uid $("${as_other[@]}" id -u) differs from the one packed by uid $(id -u)" >&2
    exit 1
  fi
else
  echo "note: no other user to pack as here (${as_other[*]} refused); the owners alone were checked"
fi

if [ "$library" != "-" ]; then
  shipped=$(find "$root" -name "$(basename "$library")" -type f)
  cmp "$library" "$shipped"
fi

# The Windows on ARM64 zip holds no table program (FILE_LIST says so); its
# DLL runs under the test loader instead.
if grep -q '^bin/kt38if-table' "$file_list"; then
  table=$(find "$root/bin" -name 'kt38if-table*' -type f)
  row=$("$@" "$table" --csv --from 300 --to 300 | tail -n 1)
  case "$row" in
    300,28.84,0.78460700168100073,0.029221862260000002,2.62325946348713*e-05) ;;
    *) echo "the unpacked table program printed: $row" >&2; exit 1 ;;
  esac
fi

if [ "$#" -eq 0 ] && [ "$library" != "-" ] && [ "${archive%.tar.gz}" != "$archive" ]; then
  cmake -S "$tests/install/consumer" -B "$work/consumer" -G Ninja \
    -DCMAKE_PREFIX_PATH="$root" -DHOST_SOURCES="$tests" >/dev/null
  cmake --build "$work/consumer" >/dev/null
  "$work/consumer/cpp_host"
fi
echo "$(basename "$archive"): checksum, files, library, table program and hosts as promised"
