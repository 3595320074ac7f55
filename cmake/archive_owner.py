#!/usr/bin/env python3
"""Makes every entry of a release archive owned by root (uid and gid 0).

CPack records the packer's own uid, gid and names, so an archive packed by
an ordinary user differed from root's, and `sudo tar -x` into /opt left
folders that user could write.  A .tar.gz is written anew, entry for entry
(the bytes, modes, times and links kept, gzip's own time 0); a .zip keeps
its bytes but for the owners in each entry's Unix extra field (0x7875),
which have the same size whatever their value.

    archive_owner.py ARCHIVE...
"""

import gzip
import io
import struct
import sys
import tarfile

UNIX_EXTRA = 0x7875
LOCAL_HEADER = b"PK\x03\x04"
CENTRAL_HEADER = b"PK\x01\x02"
END_RECORD = b"PK\x05\x06"


def tar_owned_by_root(path):
    with tarfile.open(path, "r:gz") as source:
        members = [(m, source.extractfile(m).read() if m.isfile() else None)
                   for m in source.getmembers()]
    out = io.BytesIO()
    with tarfile.open(fileobj=out, mode="w", format=tarfile.PAX_FORMAT) as target:
        for member, data in members:
            member.uid = member.gid = 0
            member.uname = member.gname = "root"
            member.pax_headers = {}
            target.addfile(member, io.BytesIO(data) if data is not None else None)
    with open(path, "wb") as file:
        with gzip.GzipFile(filename="", fileobj=file, mode="wb", mtime=0, compresslevel=9) as packed:
            packed.write(out.getvalue())


def zero_unix_owner(data, start, length):
    """Zeroes uid and gid in the extra fields at data[start:start+length]."""
    at, end = start, start + length
    while at + 4 <= end:
        tag, size = struct.unpack_from("<HH", data, at)
        body = at + 4
        if body + size > end:
            raise ValueError("an extra field runs past its header")
        if tag == UNIX_EXTRA and size >= 1 and data[body] == 1:
            uid_size = data[body + 1]
            gid_at = body + 2 + uid_size
            if gid_at >= body + size or gid_at + 1 + data[gid_at] > body + size:
                raise ValueError("a Unix extra field with sizes past its end")
            data[body + 2:gid_at] = bytes(uid_size)
            data[gid_at + 1:gid_at + 1 + data[gid_at]] = bytes(data[gid_at])
        at = body + size


def zip_owned_by_root(path):
    """Walks the central directory, which names every entry's local header
    (libarchive writes data descriptors, so local sizes may be 0)."""
    with open(path, "rb") as file:
        data = bytearray(file.read())
    end_record = data.rfind(END_RECORD)
    if end_record < 0:
        raise ValueError(f"{path}: no end of central directory")
    count, _, directory = struct.unpack_from("<HII", data, end_record + 10)
    at = directory
    for _ in range(count):
        if bytes(data[at:at + 4]) != CENTRAL_HEADER:
            raise ValueError(f"{path}: a central directory entry without its signature")
        name_length, extra_length, comment_length = struct.unpack_from("<HHH", data, at + 28)
        local = struct.unpack_from("<I", data, at + 42)[0]
        zero_unix_owner(data, at + 46 + name_length, extra_length)
        if bytes(data[local:local + 4]) != LOCAL_HEADER:
            raise ValueError(f"{path}: an entry's local header without its signature")
        local_name, local_extra = struct.unpack_from("<HH", data, local + 26)
        zero_unix_owner(data, local + 30 + local_name, local_extra)
        at += 46 + name_length + extra_length + comment_length
    with open(path, "wb") as file:
        file.write(data)


def main(paths):
    for path in paths:
        if path.endswith(".tar.gz"):
            tar_owned_by_root(path)
        elif path.endswith(".zip"):
            zip_owned_by_root(path)
        else:
            sys.exit(f"archive_owner.py: {path}: neither .tar.gz nor .zip")


if __name__ == "__main__":
    main(sys.argv[1:])
