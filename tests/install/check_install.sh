#!/usr/bin/env bash
# Installs the build into a temporary prefix and builds hosts against the
# installed files only: C and C++ through find_package(kt38if) and
# kt38if::kt38if, C through pkg-config, Fortran through the installed module
# source.  Then runs the installed table program.
#   check_install.sh BUILD_DIR TESTS_SOURCE_DIR
set -euo pipefail
build=$1
tests=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix

cmake --install "$build" --prefix "$prefix" >/dev/null

cmake -S "$tests/install/consumer" -B "$work/consumer" -G Ninja \
  -DCMAKE_PREFIX_PATH="$prefix" -DHOST_SOURCES="$tests" >/dev/null
cmake --build "$work/consumer" >/dev/null
"$work/consumer/c_host"
"$work/consumer/cpp_host"

pkgdir=$(dirname "$(find "$prefix" -name kt38if.pc)")
read -r -a flags < <(PKG_CONFIG_PATH=$pkgdir pkg-config --cflags --libs kt38if)
libdir=$(PKG_CONFIG_PATH=$pkgdir pkg-config --variable=libdir kt38if)
cc -o "$work/pkg_config_host" "$tests/c_host/c_host.c" "${flags[@]}" -lm -Wl,-rpath,"$libdir"
"$work/pkg_config_host"

gfortran -J "$work" -o "$work/fortran_host" "$prefix/include/kt38if.f90" \
  "$tests/fortran/fortran_host.f90" -L"$libdir" -lkt38if -Wl,-rpath,"$libdir"
"$work/fortran_host"

# The installed table program finds the installed library by itself.
expected='300,28.84,0.78460700168100073,0.029221862260000002,2.6232594634871354e-05'
row=$("$prefix/bin/kt38if-table" --csv --from 300 --to 300 | tail -n 1)
if [ "$row" != "$expected" ]; then
  echo "installed kt38if-table printed: $row" >&2
  exit 1
fi
echo "installed table program: $row"
