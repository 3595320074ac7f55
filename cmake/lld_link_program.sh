#!/usr/bin/env bash
# Links a MinGW-w64 program with LLVM's lld in place of GNU ld, which (as of
# binutils 2.40) cannot mark a program compatible with hardware shadow stacks
# (CETCOMPAT).  Debian's MinGW-w64 GCC is built to call GNU ld only, so this
# asks the compiler driver for the linker command it would run (-###), and
# runs the same arguments through lld, without the LTO plugin, adding
# CETCOMPAT.  Used as the link rule's launcher (RULE_LAUNCH_LINK):
#   lld_link_program.sh LLD COMPILER LINK_ARGUMENTS...
set -euo pipefail
lld=$1
shift
line=$("$@" -### 2>&1 | grep -E '/collect2(\.exe)? ' | tail -n 1)
if [ -z "$line" ]; then
  echo "lld_link_program.sh: the compiler printed no linker command" >&2
  exit 1
fi
# The driver quotes each argument for a shell.
eval "set -- $line"
shift
arguments=()
for argument in "$@"; do
  case "$argument" in
    -plugin | *liblto_plugin* | -plugin-opt=*) ;;
    *) arguments+=("$argument") ;;
  esac
done
exec "$lld" "${arguments[@]}" --Xlink=/cetcompat
