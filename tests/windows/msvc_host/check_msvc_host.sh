#!/bin/sh
# Installs the Windows build into a temporary prefix, builds msvc_host.c the
# Microsoft way against the installed kt38if.lib alone (clang for the MSVC
# target, lld-link, no C runtime, no default libraries) and runs it beside
# the installed kt38if.dll.
#   check_msvc_host.sh BUILD_DIR SOURCE_DIR CLANG LLD_LINK LLVM_DLLTOOL WINE_COMMAND...
set -eu
build=$1 source=$2 clang=$3 lld_link=$4 dlltool=$5
shift 5
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >/dev/null
mkdir "$work/host"
"$clang" --target=x86_64-pc-windows-msvc -ffreestanding -O2 -Wall -Wextra -Werror \
  -I"$prefix/include" -c "$source/msvc_host.c" -o "$work/host/msvc_host.obj"
"$dlltool" -m i386:x86-64 -d "$source/kernel32.def" -l "$work/host/kernel32.lib"
"$lld_link" /nologo /entry:host_main /subsystem:console /nodefaultlib \
  "$work/host/msvc_host.obj" "$prefix/lib/kt38if.lib" "$work/host/kernel32.lib" \
  /out:"$work/host/msvc_host.exe"
cp "$prefix/bin/kt38if.dll" "$work/host/"
"$@" "$work/host/msvc_host.exe"
