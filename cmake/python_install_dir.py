"""Prints the folder of PREFIX that this Python reads packages from, relative
to PREFIX, preferring one that every Python 3 version reads; prints nothing
if it reads none.
    python3 -I python_install_dir.py PREFIX"""

import sys

prefix = sys.argv[1].rstrip("/") + "/"
folders = [entry[len(prefix):] for entry in sys.path
           if entry.startswith(prefix + "lib/") and entry.endswith("-packages")]
folders.sort(key=lambda folder: not folder.startswith("lib/python3/"))
if folders:
    print(folders[0])
