#!/usr/bin/env bash
# Installs the build into a temporary prefix and builds hosts against the
# installed files only: C and C++ through find_package(kt38if) and
# kt38if::kt38if, C through pkg-config, Fortran through the installed module
# source.  Then runs the installed table program and the Python tests against
# the installed package.  Last, system-wide installs of the library and the
# Python package with prefixes /usr (Debian's multiarch libdir) and
# /usr/local, staged with DESTDIR (see system_install), each then removed by
# the README's command.
#   check_install.sh BUILD_DIR TESTS_SOURCE_DIR VERSION
set -euo pipefail
build=$1
tests=$2
version=$3
source=$(cd "$tests/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix

# Runs a host and checks that it printed exactly what it should:
#   expect_output "LINE" HOST [ARGS...]
expect_output() {
  local expected=$1 printed
  shift
  printed=$("$@")
  if [ "$printed" != "$expected" ]; then
    echo "$1 printed: $printed" >&2
    echo "expected:   $expected" >&2
    exit 1
  fi
}
c_host_line='c_host: mu = 2.623259e-05 Pa*s, M = 28.8400 g/mol'

# find_package(kt38if) and kt38if::kt38if, from C and C++.
find_package_hosts() {
  local prefix=$1 out=$2
  cmake -S "$tests/install/consumer" -B "$out" -G Ninja \
    -DCMAKE_PREFIX_PATH="$prefix" -DHOST_SOURCES="$tests" >/dev/null
  cmake --build "$out" >/dev/null
  expect_output "$c_host_line" "$out/c_host"
  expect_output "cpp_host: 28 and 32 g/mol" "$out/cpp_host"
}

# pkg-config for the kt38if.pc installed under a prefix: pkg_config PREFIX ARGS...
pkg_config() {
  local prefix=$1
  shift
  PKG_CONFIG_PATH=$(dirname "$(find "$prefix" -name kt38if.pc)") pkg-config "$@" kt38if
}

# pkg-config --cflags --libs kt38if, from C.
pkg_config_host() {
  local prefix=$1 out=$2 libdir
  read -r -a flags < <(pkg_config "$prefix" --cflags --libs)
  libdir=$(pkg_config "$prefix" --variable=libdir)
  if [ ! -e "$libdir/libkt38if.so" ]; then
    echo "pkg-config names libdir $libdir, which holds no libkt38if.so" >&2
    exit 1
  fi
  cc -o "$out" "$tests/c_host/c_host.c" "${flags[@]}" -Wl,-rpath,"$libdir"
  expect_output "$c_host_line" "$out"
}

cmake --install "$build" --prefix "$prefix" >/dev/null
find_package_hosts "$prefix" "$work/consumer"
pkg_config_host "$prefix" "$work/pkg_config_host"
libdir=$(pkg_config "$prefix" --variable=libdir)

# The package's version: whole in pkg-config, and only the same major
# version, no older one, satisfies find_package.
if [ "$(pkg_config "$prefix" --modversion)" != "$version" ]; then
  echo "pkg-config says version $(pkg_config "$prefix" --modversion), the project $version" >&2
  exit 1
fi
for refused in 0.9 2.0 "${version%%.*}.99"; do
  if cmake -S "$tests/install/consumer" -B "$work/refused-$refused" -G Ninja \
    -DCMAKE_PREFIX_PATH="$prefix" -DHOST_SOURCES="$tests" \
    -DKT38IF_WANTED_VERSION="$refused" >/dev/null 2>&1; then
    echo "find_package(kt38if $refused) accepted version $version" >&2
    exit 1
  fi
done
echo "version $version: pkg-config has it whole; find_package refuses 0.9, 2.0 and a newer minor"

gfortran -J "$work" -o "$work/fortran_host" "$prefix/include/kt38if.f90" \
  "$tests/fortran/fortran_host.f90" -L"$libdir" -lkt38if -Wl,-rpath,"$libdir"
expect_output "fortran_host: every routine agrees" "$work/fortran_host"

# The installed table program finds the installed library by itself.
expected='300,28.84,0.78460700168100073,0.029221862260000002,2.6232594634871354e-05'
row=$("$prefix/bin/kt38if-table" --csv --from 300 --to 300 | tail -n 1)
if [ "$row" != "$expected" ]; then
  echo "installed kt38if-table printed: $row" >&2
  exit 1
fi
echo "installed table program: $row"

# Hosts that load the library by its development name still find it.
"$prefix/bin/kt38if-table" --lib "$libdir/libkt38if.so" --csv --to 200 >/dev/null

# The installed Python package finds the installed library by itself.
if [ -n "${KT38IF_PYTHON:-}" ]; then
  python_dir=$(dirname "$(dirname "$(find "$prefix" -path '*-packages/kt38if/__init__.py')")")
  (cd "$work" && env -u KT38IF_LIBRARY PYTHONDONTWRITEBYTECODE=1 PYTHONPATH="$python_dir" \
    KT38IF_TABLE="$prefix/bin/kt38if-table" "$KT38IF_PYTHON" -m pytest -q -p no:cacheprovider "$tests/python")
  echo "Python: the installed package"
fi

# System-wide installs, as a user makes them with the configured prefix: /usr
# (where GNUInstallDirs picks Debian's multiarch libdir, lib/x86_64-linux-gnu)
# and /usr/local, staged with DESTDIR.  Each serves a pkg-config and a
# find_package host, and puts the Python package in a folder that the
# system's Python reads for that prefix with no environment, where it finds
# the library of the install.
system_install() {
  local system_prefix=$1 out=$2 package
  cmake -S "$source" -B "$out/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DKT38IF_BUILD_TESTS=OFF -DCMAKE_INSTALL_PREFIX="$system_prefix" >/dev/null
  cmake --build "$out/build" >/dev/null
  # The folders Debian's base-files and python3.11 make under /usr/local,
  # which the removal must leave.
  if [ "$system_prefix" = /usr/local ]; then
    (cd "$out" && mkdir -p root/usr/local/{bin,etc,games,include,lib,sbin,share/man,src} \
      root/usr/local/lib/python3.11/dist-packages && ln -s share/man root/usr/local/man)
    (cd "$out/root" && find . | LC_ALL=C sort) >"$out/skeleton"
  fi
  DESTDIR=$out/root cmake --install "$out/build" >/dev/null
  find_package_hosts "$out/root$system_prefix" "$out/consumer"
  pkg_config_host "$out/root$system_prefix" "$out/pkg_config_host"
  # The installed table program finds the library in the installed libdir
  # (Debian's multiarch one under /usr).
  row=$("$out/root$system_prefix/bin/kt38if-table" --csv --from 300 --to 300 | tail -n 1)
  if [ "$row" != "$expected" ]; then
    echo "kt38if-table installed under $system_prefix printed: $row" >&2
    exit 1
  fi
  if [ -x /usr/bin/python3 ]; then
    package=$(cd "$out/root" && find . -path '*-packages/kt38if/__init__.py' | sed 's|^\.||; s|/kt38if/__init__.py$||')
    if ! /usr/bin/python3 -I -c 'import sys; sys.exit(sys.argv[1] not in sys.path)' "$package"; then
      echo "the Python package went to $package, which /usr/bin/python3 does not read" >&2
      exit 1
    fi
    loaded=$(cd "$work" && env -i PYTHONPATH="$out/root$package" /usr/bin/python3 -c \
      'import kt38if; assert kt38if.viscosity(300.0, [0.79, 0.21]) == 2.6232594634871354e-05
print(kt38if.Library().path)')
    case "$loaded" in
      "$out/root$system_prefix"/lib/*libkt38if.so.1*) ;;
      *) echo "the package installed under $system_prefix loaded $loaded" >&2; exit 1 ;;
    esac
    echo "prefix $system_prefix: the Python package in $package, loading $loaded"
  fi
  # The README the manual page names, under the prefix.
  readme=$(sed -n 's/^\.I \(share\/doc\/.*README\.md\)$/\1/p' \
    "$out/root$system_prefix/share/man/man1/kt38if-table.1")
  if [ -z "$readme" ] || [ ! -f "$out/root$system_prefix/$readme" ]; then
    echo "the manual page installed under $system_prefix names the README '$readme', which is not there" >&2
    exit 1
  fi
  # Removal.  Under /usr/local, the README's own lines, run under DESTDIR
  # (without sudo and ldconfig; the manifest names the files without
  # DESTDIR): they must leave exactly the folders Debian made there.
  # Elsewhere the manifest's files and the package folder, where Python may
  # have left its byte code.
  if [ "$system_prefix" = /usr/local ]; then
    awk '/removes an install from \/usr\/local/ { found = 1; next }
         found && /^```sh$/ { inside = 1; next }
         inside && /^```$/ { exit }
         inside { print }' "$source/README.md" |
      grep -v -x 'sudo ldconfig' | sed -e 's/^sudo //' \
        -e "s| /usr/local/| $out/root/usr/local/|g" \
        -e "s|< build/table/install_manifest.txt|< <(sed 's\|^\|$out/root\|' $out/build/install_manifest.txt)|" \
        >"$out/removal.sh"
    if [ "$(wc -l <"$out/removal.sh")" -ne 3 ]; then
      echo "README.md: the /usr/local removal is not the three lines this test runs:" >&2
      cat "$out/removal.sh" >&2
      exit 1
    fi
    bash -euo pipefail "$out/removal.sh"
    left=$(cd "$out/root" && find . | LC_ALL=C sort | diff - "$out/skeleton" || true)
  else
    sed "s|^|$out/root|" "$out/build/install_manifest.txt" | xargs -d '\n' rm -f --
    if [ -n "${package:-}" ]; then rm -rf "$out/root$package/kt38if"; fi
    left=$(find "$out/root" ! -type d)
  fi
  if [ -n "$left" ]; then
    echo "the removal from $system_prefix left: $left" >&2
    exit 1
  fi
  echo "prefix $system_prefix: hosts built through find_package and pkg-config, the table program, the manual's README; the removal leaves no file or folder of its own"
}
system_install /usr "$work/usr"
system_install /usr/local "$work/usr-local"
