#!/bin/sh
# Builds a library alone twice, from the same sources in two build folders
# of different names and depths, and fails unless the two library files are
# byte for byte the same.
#   check_reproducible.sh SOURCE_DIR LIBRARY_FILE [CMAKE_ARGS...]
# LIBRARY_FILE is the library's path inside a build folder (bin/kt38if.dll,
# bin/kt38if_array.dll); its target is its name without "lib" and suffixes.
set -eu
source=$1 library=$2
shift 2
target=${library##*/}
target=${target%%.*}
target=${target#lib}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for build in "$work/one" "$work/a/much/deeper/second-build"; do
  cmake -S "$source" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DKT38IF_BUILD_TESTS=OFF -DKT38IF_BUILD_TOOLS=OFF "$@" >"$work/configure.log" 2>&1 ||
    { cat "$work/configure.log" >&2; exit 1; }
  cmake --build "$build" --target "$target" >"$work/build.log" 2>&1 ||
    { cat "$work/build.log" >&2; exit 1; }
done
if ! cmp "$work/one/$library" "$work/a/much/deeper/second-build/$library"; then
  echo "two builds of the same sources gave different $library" >&2
  exit 1
fi
echo "two builds in two folders gave the same $library ($(wc -c <"$work/one/$library") bytes)"
