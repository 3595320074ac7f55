#!/usr/bin/env bash
# The file a user names is the file loaded, and a file that is no library is
# refused cleanly.  Two libraries tell the cases apart: the real one (air's
# mean molecular weight, 28.84) and a planted one that answers 666, put
# wherever a search would wrongly find it: on the loader's path, beside the
# program.  Also the default search, which skips a folder of the library's
# name, and the files that are refused (a FIFO, a folder, a truncated copy).
#   check_named_paths.sh TABLE LIBRARY PLANTED INSTALLED_DIR NAME [EMULATOR...]
# INSTALLED_DIR is where an install puts the library, relative to the
# program's folder (../lib, ../lib/x86_64-linux-gnu).
# NAME is the library's file name as hosts load it (libkt38if.so.1,
# kt38if.dll); EMULATOR runs the program (Wine for the Windows build).
set -euo pipefail
table=$1 library=$2 planted=$3 installed_dir=$4 name=$5
shift 5
emulator=("$@")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0

# The mean molecular weight the program printed for air at 300 K, or its
# first line of error.
molecular_weight() {
  local output
  if output=$("${emulator[@]}" "$@" --csv --from 300 --to 300 2>&1); then
    printf '%s\n' "$output" | tail -n 1 | cut -d, -f2
  else
    printf '%s\n' "$output" | tr -d '\r' | head -n 1
  fi
}
expect() {
  local what=$1 expected=$2 got=$3
  case "$got" in
    $expected) echo "ok: $what" ;;
    *) echo "FAILED: $what: got '$got', expected '$expected'" >&2; failed=1 ;;
  esac
}

windows=0
case "$name" in *.dll) windows=1 ;; esac
# A folder as Wine's PATH (WINEPATH) takes it: Z: is the Unix root.
windows_folder() { local folder=${1//\//\\}; printf 'Z:%s' "$folder"; }
# A copy of the program with the planted library beside it.
mkdir -p "$work/program" "$work/here/sub" "$work/elsewhere"
cp "$table" "$work/program/"
program=$work/program/$(basename "$table")
cp "$planted" "$work/program/$name"
cp "$planted" "$work/elsewhere/$name"
cp "$library" "$work/here/$name"
cp "$library" "$work/here/sub/$name"
cp "$library" "$work/here/text.so"
cd "$work/here"

expect "without --lib, the planted library beside the program" 666 "$(molecular_weight "$program")"
if [ "$windows" -eq 1 ]; then
  head -c 3000 "$library" >truncated.dll
  expect "a truncated DLL: the system's message, naming the file, no %1 in it" \
    "kt38if-table: cannot load library *truncated.dll: Bad EXE format (Windows error 193)" \
    "$(molecular_weight "$program" --lib truncated.dll)"
  expect "--lib .\\sub\\$name is that file, not the one beside the program" 28.84 \
    "$(molecular_weight "$program" --lib ".\\sub\\$name")"
  expect "--lib $name is the file in the current folder, not one on PATH" 28.84 \
    "$(WINEPATH="$(windows_folder "$work/elsewhere")" molecular_weight "$program" --lib "$name")"
else
  expect "--lib sub/$name is that file" 28.84 "$(molecular_weight "$program" --lib "sub/$name")"
  expect "--lib $name is the file in the current folder, not one on LD_LIBRARY_PATH" 28.84 \
    "$(LD_LIBRARY_PATH="$work/elsewhere" molecular_weight "$program" --lib "$name")"
  expect "--lib text.so, a library under another name in the current folder" 28.84 \
    "$(molecular_weight "$program" --lib text.so)"
  version=$("${emulator[@]}" "$program" --version --lib "sub/$name" | tail -n 1)
  expect "--version names the absolute path loaded" "library $work/here/sub/$name: version *" \
    "$version"
  mkfifo fifo.so
  head -c 3000 "$library" >truncated.so
  expect "a FIFO is refused, without waiting" "*fifo.so: not a regular file" \
    "$(timeout 20 "${emulator[@]}" "$program" --lib fifo.so --csv 2>&1)"
  expect "a truncated copy is refused" "*truncated.so: truncated or damaged*" \
    "$(timeout 20 "${emulator[@]}" "$program" --lib truncated.so --csv 2>&1)"
  # The installed layout: a folder of the library's name beside the program
  # is skipped for the installed library.
  mkdir -p "$work/installed/bin/$name" "$work/installed/bin/$installed_dir"
  cp "$table" "$work/installed/bin/"
  cp "$library" "$work/installed/bin/$installed_dir/$name"
  expect "a folder of the library's name beside the program is skipped for $installed_dir" 28.84 \
    "$(molecular_weight "$work/installed/bin/$(basename "$table")")"
fi
# The default places, in the Python package's order: KT38IF_LIBRARY first
# (an empty one counts as unset), then beside the program, ..., and last the
# system loader's own search, which a lone copy of the program reaches.
expect "KT38IF_LIBRARY before the library beside the program" 28.84 \
  "$(KT38IF_LIBRARY="$work/here/sub/$name" molecular_weight "$program")"
expect "an empty KT38IF_LIBRARY counts as unset" 666 \
  "$(KT38IF_LIBRARY='' molecular_weight "$program")"
mkdir -p "$work/lone"
cp "$table" "$work/lone/"
if [ "$windows" -eq 1 ]; then
  expect "a lone program finds kt38if.dll in an absolute folder of PATH" 28.84 \
    "$(WINEPATH="$(windows_folder "$work/here/sub")" molecular_weight "$work/lone/$(basename "$table")")"
else
  expect "a lone program asks the system loader last" 28.84 \
    "$(LD_LIBRARY_PATH="$work/here/sub" molecular_weight "$work/lone/$(basename "$table")")"
fi
mkdir "folder.so"
expect "a folder is refused" "*folder.so*: not a regular file" \
  "$(molecular_weight "$program" --lib folder.so)"
exit "$failed"
