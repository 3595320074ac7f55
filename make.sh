#!/usr/bin/env bash
# Sets up, builds and checks kt38if on Debian or Ubuntu.
#   ./make.sh table [ARGS...]  install what is missing, build, print the air table
#   ./make.sh test             install what is missing, build every leg, run every check
set -euo pipefail
cd "$(dirname "$0")"

build_packages=(cmake g++ ninja-build)
test_packages=(libgtest-dev googletest libbenchmark-dev clang-format clang-tidy python3 clang libclang-rt-14-dev gfortran pkgconf gnuplot-nox)
windows_packages=(g++-mingw-w64-x86-64 gfortran-mingw-w64-x86-64 llvm lld wine64)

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
  local install=(apt-get install -y "${missing[@]}")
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
  if source_files | grep -E '^(src|tools)/.*\.cpp$' |
    xargs -r -P "$(nproc)" -n 1 clang-tidy -p build/linux --quiet >"$log" 2>&1; then
    echo "clang-tidy: no findings"
  else
    grep -v -E '^[0-9]+ warnings? generated\.$' "$log" >&2
    echo "make.sh: clang-tidy found problems" >&2
    return 1
  fi
}

verb=${1:-}
case "$verb" in
  table)
    shift
    ensure_packages "${build_packages[@]}"
    cmake --preset linux -DKT38IF_BUILD_TESTS=OFF >/dev/null
    cmake --build --preset linux >/dev/null
    build/linux/bin/kt38if-table "$@"
    ;;
  test)
    ensure_packages "${build_packages[@]}" "${test_packages[@]}" "${windows_packages[@]}"
    check_format
    echo "== linux: configure, build, test"
    cmake --preset linux -DKT38IF_BUILD_TESTS=ON
    check_tidy
    cmake --workflow --preset linux
    echo "== docs: the chart and accuracy scripts still run"
    chart=$(mktemp --suffix=.svg)
    docs/plot.sh "$chart" build/linux/bin/kt38if-table
    rm -f "$chart"
    docs/accuracy.py build/linux/bin/kt38if-table >/dev/null
    echo "== sanitize: the whole suite under AddressSanitizer and UndefinedBehaviorSanitizer"
    cmake --workflow --preset sanitize
    echo "== tsan: the thread tests under ThreadSanitizer"
    cmake --workflow --preset tsan
    echo "== fuzz: libFuzzer over every routine for a bounded time"
    cmake --workflow --preset fuzz
    echo "== windows: cross-build with MinGW-w64, test under Wine"
    cmake --workflow --preset windows
    ;;
  *)
    echo "usage: ./make.sh table [kt38if-table options] | ./make.sh test" >&2
    exit 2
    ;;
esac
