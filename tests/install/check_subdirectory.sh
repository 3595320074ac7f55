#!/usr/bin/env bash
# Builds a host project that adds kt38if with add_subdirectory, installs it
# into a temporary prefix and checks that the build made neither the Python
# package's array loop nor its folder, that the install holds the host's
# program and the library only, that the host runs from there (the suite's
# C host, which checks air's viscosity to the last bit), and that no CPack
# files were written into the host's build folder.  The parent builds with -ffast-math in its C++
# flags, which reach the library's compile lines only (the host is C): the
# library keeps IEEE arithmetic, and its bits, whatever its parent asks.
#   check_subdirectory.sh SOURCE_DIR CONSUMER_DIR LIBRARY_FILE_NAMES...
# LIBRARY_FILE_NAMES are the library's files as the install puts them in lib/
# (the development link, the SONAME link and the file).
set -euo pipefail
source=$1 consumer=$2
shift 2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cmake -S "$consumer" -B "$work/build" -G Ninja -DKT38IF_SOURCE_DIR="$source" \
  -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS=-ffast-math >"$work/log" 2>&1 ||
  { cat "$work/log" >&2; exit 1; }
cmake --build "$work/build" >>"$work/log" 2>&1 || { cat "$work/log" >&2; exit 1; }
# A parent project builds the library only: no array loop, no Python folder.
python_parts=$(find "$work/build" \( -name '*kt38if_array*' -o -path '*/kt38if/python' \) -print)
if [ -n "$python_parts" ]; then
  echo "the host's build made the Python parts: $python_parts" >&2
  exit 1
fi
cmake --install "$work/build" --prefix "$work/prefix" >>"$work/log" 2>&1 ||
  { cat "$work/log" >&2; exit 1; }
found=$(cd "$work/prefix" && find . -type f -o -type l | sed 's|^\./||' | LC_ALL=C sort | tr '\n' ' ')
expected=$(printf '%s\n' bin/host "${@/#/lib/}" | LC_ALL=C sort | tr '\n' ' ')
if [ "$found" != "$expected" ]; then
  echo "the install holds: $found" >&2
  echo "expected:          $expected" >&2
  exit 1
fi
cpack_files=$(find "$work/build" -maxdepth 2 -name 'CPack*Config.cmake')
if [ -n "$cpack_files" ]; then
  echo "CPack files in the host's build folder: $cpack_files" >&2
  exit 1
fi
"$work/prefix/bin/host"
echo "add_subdirectory host: installs its program and the library only"
