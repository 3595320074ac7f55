#!/bin/sh
# Links an ARM64 host against each installed import library, as its kind of
# host would, and checks what the host then imports: the Microsoft way
# (clang for aarch64-pc-windows-msvc, lld-link, kt38if.lib) and the MinGW
# way (clang for aarch64-w64-windows-gnu, lld's MinGW mode, kt38if.dll.a).
# Each host must import every routine of EXPORTS (the export list) from
# kt38if.dll by name.  The hosts
# are not run (there is no ARM64 Windows here); the DLL itself runs under the
# test loader.
#   check_import_libraries.sh BUILD_DIR HOST_SOURCE_DIR CLANG LLD_LINK LD_LLD LLVM_DLLTOOL READOBJ
#     EXPORTS
set -eu
build=$1 source=$2 clang=$3 lld_link=$4 ld_lld=$5 dlltool=$6 readobj=$7 exports=$8
routines=$(grep -v -e '^#' -e '^$' "$exports")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >/dev/null
"$dlltool" -m arm64 -d "$source/kernel32.def" -l "$work/kernel32.lib"

"$clang" --target=aarch64-pc-windows-msvc -ffreestanding -O2 -Wall -Wextra -Werror \
  -I"$prefix/include" -c "$source/msvc_host.c" -o "$work/msvc_host.obj"
"$lld_link" /nologo /machine:arm64 /entry:host_main /subsystem:console /nodefaultlib \
  "$work/msvc_host.obj" "$prefix/lib/kt38if.lib" "$work/kernel32.lib" /out:"$work/msvc_host.exe"

"$clang" --target=aarch64-w64-windows-gnu -ffreestanding -O2 -Wall -Wextra -Werror \
  -I"$prefix/include" -c "$source/msvc_host.c" -o "$work/mingw_host.o"
"$ld_lld" -m arm64pe --entry=host_main --subsystem=console "$work/mingw_host.o" \
  "$prefix/lib/kt38if.dll.a" "$work/kernel32.lib" -o "$work/mingw_host.exe"

for host in msvc_host mingw_host; do
  imports=$("$readobj" --coff-imports "$work/$host.exe")
  for routine in $routines; do
    if ! printf '%s\n' "$imports" | awk -v routine="$routine" '
        /Name: / { dll = $2 } /Symbol: / && $2 == routine && dll == "kt38if.dll" { found = 1 }
        END { exit !found }'; then
      echo "$host.exe does not import $routine from kt38if.dll:" >&2
      printf '%s\n' "$imports" >&2
      exit 1
    fi
  done
done
echo "kt38if.lib and kt38if.dll.a: ARM64 hosts import every routine from kt38if.dll"
