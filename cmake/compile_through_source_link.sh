#!/bin/sh
# Compiles a guest DLL's source with no argument that names the source
# folder: clang records each compile's command line in the CodeView, which
# the PDB gathers, and the DLL carries the PDB's GUID, a hash of its
# contents.  Every argument under SOURCE_DIR is given through the link
# kt38if-source in the build folder (where Ninja runs the compiler) instead,
# so that the PDB and the DLL are the same wherever the tree lies.  Used as
# the compiler launcher of the guest DLLs (cmake/guest_library.cmake):
#   compile_through_source_link.sh SOURCE_DIR COMPILER ARGUMENTS...
set -eu
source=$1
shift
count=$#
while [ "$count" -gt 0 ]; do
  argument=$1
  shift
  case $argument in
    "$source"/*) argument=kt38if-source/${argument#"$source"/} ;;
    -I"$source"/*) argument=-Ikt38if-source/${argument#-I"$source"/} ;;
  esac
  set -- "$@" "$argument"
  count=$((count - 1))
done
exec "$@"
