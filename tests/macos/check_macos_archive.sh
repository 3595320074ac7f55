#!/bin/sh
# The macOS archive as shipped: tests/archive/check_archive.sh (checksum,
# files, modes), then its universal files (check_universal.py): each slice
# the file the suite ran, in this arm64 build or the x86_64 one, and its
# signature recomputed.
#   check_macos_archive.sh BUILD_DIR TESTS_DIR FILE_LIST VERSION CONFIG X86_64_BIN EXPORTS PYTHON
set -eu
build=$1 tests=$2 file_list=$3 version=$4 config=$5 x86_64_bin=$6 exports=$7 python=$8
"$tests/archive/check_archive.sh" "$build" "$tests" "$file_list" - "$version" "$config"
exec "$python" "$(dirname "$0")/check_universal.py" \
  "$build/archive-check/kt38if-$version-macos.tar.gz" "$build/bin" "$x86_64_bin" "$exports" \
  "$version"
