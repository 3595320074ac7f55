#!/usr/bin/env bash
# Sets up, builds and checks kt38if on Debian 12 (bookworm).  Run with no
# arguments or "help" for what each verb does.
set -euo pipefail
cd "$(dirname "$0")"

# What the legs of ./make.sh test install beyond the Build-Depends of
# debian/control, which every leg builds with.
declare -A leg_packages=(
  [format]="clang-format"
  # valgrind: the callgrind probe of the performance procedure.
  [linux]="clang-tidy gnuplot-nox valgrind"
  [fuzz]="clang"
  # The cross builds compile GoogleTest from Debian's sources.
  [windows]="googletest g++-mingw-w64-x86-64 gfortran-mingw-w64-x86-64 clang llvm lld wine64"
  [aarch64]="googletest g++-aarch64-linux-gnu qemu-user"
  [debian]="debootstrap"
)

# The Build-Depends of debian/control, by name.  The Debian leg builds in a
# chroot of its own, so Debian's packaging tools (debhelper-compat and
# dh-sequence-*, virtual packages) stay out.  With "nocheck", so do those the
# tests alone need (marked <!nocheck>).
build_depends() {
  local profile=${1:-}
  sed -n -e '/^Build-Depends:/,/^[^ ]/{s/^Build-Depends://;/^[^ ]/d;p;}' debian/control |
    tr ',' '\n' |
    awk -v nocheck="$profile" 'NF == 0 { next } nocheck != "" && /<!nocheck>/ { next } { print $1 }' |
    grep -v -E '^(debhelper-compat|dh-sequence-.*)$'
}

usage() {
  cat <<'USAGE'
usage: ./make.sh VERB [ARGS]
  table [OPTIONS]  install what is missing, build the library and the table
                   program in build/table and print the air table (OPTIONS go
                   to kt38if-table, e.g. --csv --x 1,0); about 30 s the first time
  test             install what is missing (about 1 GB to download), build
                   every leg (linux, sanitize, tsan, fuzz, windows, aarch64, debian)
                   and run every check and test; a few minutes after the packages
  help             print this text
USAGE
}

missing_packages() {
  local package
  for package in "$@"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
      printf '%s\n' "$package"
    fi
  done
}

ensure_packages() {
  if ! command -v dpkg-query >/dev/null; then
    echo "make.sh: this script installs Debian packages; install these yourself: $*" >&2
    exit 1
  fi
  local missing
  mapfile -t missing < <(missing_packages "$@")
  [ "${#missing[@]}" -eq 0 ] && return 0
  local install=(apt-get install -y --no-install-recommends "${missing[@]}")
  if [ "$(id -u)" -eq 0 ]; then
    apt-get update -q
    DEBIAN_FRONTEND=noninteractive "${install[@]}"
  elif command -v sudo >/dev/null; then
    sudo apt-get update -q
    sudo DEBIAN_FRONTEND=noninteractive "${install[@]}"
  else
    echo "make.sh: missing packages; run as root: apt-get update && ${install[*]}" >&2
    exit 1
  fi
}

# clang finds its sanitizer and libFuzzer runtimes only in the package of its
# own major version.
clang_runtime_package() {
  local major
  major=$(clang --version | sed -n 's/.*clang version \([0-9][0-9]*\)\..*/\1/p' | head -n 1)
  printf 'libclang-rt-%s-dev\n' "$major"
}

# The Debian leg needs root (debootstrap, mount, chroot): make.sh is root, or
# a user whom sudo lets in, asked here before anything is built.  A sudo that
# asks for a password is asked once, and kept awake until make.sh ends.
as_root=()
sudo_keeper=
need_root() {
  [ "$(id -u)" -eq 0 ] && return 0
  as_root=(sudo)
  if ! command -v sudo >/dev/null; then
    echo "make.sh: the Debian leg needs root: run ./make.sh test as root or as a user with sudo" >&2
    exit 1
  fi
  sudo -n true 2>/dev/null && return 0
  if [ -t 0 ] && sudo -v; then
    (while sleep 60; do sudo -n -v 2>/dev/null || exit 0; done) &
    sudo_keeper=$!
    trap 'kill "$sudo_keeper" 2>/dev/null || true' EXIT
    return 0
  fi
  echo "make.sh: the Debian leg needs root, and sudo does not let $(id -un) in without a password here; run as root or with sudo that needs none" >&2
  exit 1
}

# Runs a command quietly; shows its whole output if it fails.
quietly() {
  local log
  log=$(mktemp)
  if ! "$@" >"$log" 2>&1; then
    cat "$log" >&2
    rm -f "$log"
    echo "make.sh: failed: $*" >&2
    return 1
  fi
  rm -f "$log"
}

# The file a release step wrote is the one the release checks checked:
# same_as_checked BUILD_FOLDER CHECK_FOLDER PATTERN...
same_as_checked() {
  local folder=$1 check_folder=$1/$2 pattern checked shipped found=0
  shift 2
  for pattern in "$@"; do
    for checked in "$check_folder"/$pattern; do
      [ -e "$checked" ] || continue
      shipped=$folder/$(basename "$checked")
      cmp "$checked" "$shipped" || return 1
      cmp "$checked.sha256" "$shipped.sha256" || return 1
      echo "$shipped is the file the tests checked"
      found=1
    done
  done
  if [ "$found" -eq 0 ]; then
    echo "make.sh: nothing checked in $check_folder ($*)" >&2
    return 1
  fi
}


source_files() {
  git ls-files -- '*.c' '*.cpp' '*.h' 2>/dev/null ||
    find include src tools tests -name '*.c' -o -name '*.cpp' -o -name '*.h'
}

check_format() {
  echo "== clang-format"
  source_files | xargs -r clang-format --dry-run --Werror
}

check_tidy() {
  echo "== clang-tidy"
  local log=build/linux/clang-tidy.log
  if source_files | grep -E '^(src|tools|interfaces)/.*\.cpp$' |
    xargs -r -P "$(nproc)" -n 1 clang-tidy -p build/linux --quiet >"$log" 2>&1; then
    echo "clang-tidy: no findings"
  else
    grep -v -E '^[0-9]+ warnings? generated\.$' "$log" >&2
    echo "make.sh: clang-tidy found problems" >&2
    return 1
  fi
}

# Tests run on every core; the presets name no job count of their own.
CTEST_PARALLEL_LEVEL=${CTEST_PARALLEL_LEVEL:-$(nproc)}
export CTEST_PARALLEL_LEVEL

verb=${1:-}
case "$verb" in
  table)
    shift
    mapfile -t packages < <(build_depends nocheck)
    ensure_packages "${packages[@]}"
    quietly cmake --preset table
    quietly cmake --build --preset table
    build/table/bin/kt38if-table "$@"
    ;;
  test)
    if [ "$#" -ne 1 ]; then
      usage >&2
      exit 2
    fi
    need_root
    mapfile -t packages < <(build_depends)
    for name in "${!leg_packages[@]}"; do
      read -r -a more <<<"${leg_packages[$name]}"
      packages+=("${more[@]}")
    done
    ensure_packages "${packages[@]}"
    ensure_packages "$(clang_runtime_package)"
    check_format
    echo "== table: ./make.sh table builds apart from the test legs"
    ./make.sh table --from 300 --to 300 >/dev/null
    echo "== linux: configure, build, test"
    cmake --preset linux
    check_tidy
    cmake --workflow --preset linux
    same_as_checked build/linux archive-check 'kt38if-*.tar.gz'
    quietly cmake --build --preset linux --target kt38if_wheel
    same_as_checked build/linux wheel-check 'kt38if-*.whl'
    echo "== docs: the chart and accuracy scripts still run"
    # In a UTF-8 locale for gnuplot's degree sign; the chart stays in the
    # build folder.
    LC_ALL=C.UTF-8 docs/plot.sh build/linux/air-properties.svg build/linux/bin/kt38if-table \
      >/dev/null
    docs/accuracy.py build/linux/bin/kt38if-table >/dev/null
    echo "== sanitize: the whole suite under AddressSanitizer and UndefinedBehaviorSanitizer"
    cmake --workflow --preset sanitize
    echo "== tsan: the thread tests under ThreadSanitizer"
    # Only the thread tests' program is built.
    cmake --preset tsan
    cmake --build --preset tsan --target kt38if_tests
    ctest --preset tsan
    echo "== fuzz: libFuzzer over every routine for a bounded time"
    cmake --workflow --preset fuzz
    echo "== windows: cross-build with MinGW-w64, test under Wine"
    cmake --workflow --preset windows
    same_as_checked build/windows archive-check 'kt38if-*.zip'
    quietly cmake --build --preset windows --target kt38if_wheel
    same_as_checked build/windows wheel-check 'kt38if-*.whl'
    echo "== aarch64: cross-build for ARM64 Linux, test under qemu-user"
    cmake --workflow --preset aarch64
    quietly cmake --build --preset aarch64 --target kt38if_wheel
    same_as_checked build/aarch64 wheel-check 'kt38if-*.whl'
    echo "== debian: the Debian packages built, checked with lintian, installed and removed in fresh chroots"
    mkdir -p build/debian
    "${as_root[@]}" env ${KT38IF_DEBIAN_MIRROR:+"KT38IF_DEBIAN_MIRROR=$KT38IF_DEBIAN_MIRROR"} \
      tests/debian/check_packages.sh build/debian
    ;;
  help | --help | -h)
    usage
    ;;
  *)
    usage >&2
    exit 2
    ;;
esac
