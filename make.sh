#!/usr/bin/env bash
# Sets up, builds and checks kt38if on Debian 12 (bookworm).  Run with no
# arguments or "help" for what each verb does.
set -euo pipefail
cd "$(dirname "$0")"

usage() {
  cat <<'USAGE'
usage: ./make.sh VERB [ARGS]
  table [OPTIONS]  install what is missing, build the library and the table
                   program in build/table and print the air table (OPTIONS go
                   to kt38if-table, e.g. --csv --x 1,0); about 30 s the first time
  test             install what is missing (docs/DEVELOPING.md says how
                   much), build every leg and run the
                   code's tests, then the checks of what is shipped; one line
                   a leg, the whole output in build/make-test.log; as root or
                   as a user with sudo
  help             print this text
USAGE
}

# The legs of ./make.sh test, in order: first the code's tests of each (ctest
# -LE release), then the checks of what is shipped (ctest -L release and the
# Debian packages).  Each name is a function below: code_NAME or release_NAME.
code_legs=(format table linux sanitize tsan fuzz windows aarch64 windows-arm64 macos wasm)
release_legs=(linux windows aarch64 windows-arm64 macos wasm debian)

# What the legs install beyond the Build-Depends of debian/control, which
# every leg builds with.
declare -A leg_packages=(
  [format]="clang-format"
  # valgrind: the callgrind probe of the performance procedure.
  [linux]="clang-tidy gnuplot-nox valgrind"
  [fuzz]="clang"
  # The cross builds compile GoogleTest from Debian's sources.
  [windows]="googletest g++-mingw-w64-x86-64 gfortran-mingw-w64-x86-64 clang llvm lld lld-16 wine64"
  [aarch64]="googletest g++-aarch64-linux-gnu qemu-user"
  # The ARM64 DLL: clang and lld, with MinGW's C++ headers; its suite runs on
  # aarch64 Linux under qemu.
  [windows-arm64]="googletest clang llvm lld lld-16 g++-mingw-w64-x86-64 g++-aarch64-linux-gnu qemu-user"
  # The macOS dylibs: clang and ld64.lld (in lld), no SDK; llvm-lipo (in
  # llvm) for the archive's universal files; the arm64 one's suite runs on
  # aarch64 Linux under qemu, the x86_64 one's natively.
  [macos]="googletest clang llvm lld g++-aarch64-linux-gnu qemu-user"
  [debian]="debootstrap"
  # The WebAssembly module: clang and lld for wasm32, libc++'s headers for
  # it (with wasi-libc's C headers) and compiler-rt's builtins; Node for its
  # suite and Chromium for the digest and the page, with its setuid sandbox,
  # which Chromium needs when it runs as a user other than root; Firefox
  # for the page too; the shells of SpiderMonkey (gjs) and JavaScriptCore
  # (jsc) for the digest and the package's checks in those engines.
  [wasm]="clang lld libclang-rt-14-dev-wasm32 libc++-14-dev-wasm32 wasi-libc nodejs chromium chromium-sandbox firefox-esr gjs libjavascriptcoregtk-4.0-bin"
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
  echo "make.sh: the Debian leg needs root, and sudo -n does not let $(id -un) in; run ./make.sh test as root, or from a terminal as a user with sudo" >&2
  exit 1
}

# ./make.sh table: each step a line on standard error (standard output is
# the table's alone, for --csv), its output appended to table_log; a failing
# step shows its last 100 lines and the log's path.
table_log=$PWD/build/make-table.log
step() {
  local what=$1
  shift
  printf '%s %s\n' "$(date +%H:%M:%S)" "$what" >&2
  printf '\n$ %s\n' "$*" >>"$table_log"
  if ! "$@" >>"$table_log" 2>&1; then
    tail -n 100 "$table_log" >&2
    echo "make.sh: failed: $*; the whole output is in $table_log" >&2
    exit 1
  fi
}

# ./make.sh test: the whole output goes to one log; the terminal gets a line
# as a leg starts and one as it ends, and a failure in full.
log=$PWD/build/make-test.log
leg=
leg_tests=0

# Runs one command of the current leg, its output to the log.  The tests
# ctest counts go to the leg's tally.  On failure: what failed, then make.sh
# stops.  A function runs in a subshell with errexit on, so that any of its
# commands failing fails it.
run() {
  local from status
  from=$(($(wc -l <"$log") + 1))
  step_line "$*"
  printf '\n$ %s\n' "$*" >>"$log"
  set +e
  (
    set -e
    "$@"
  ) >>"$log" 2>&1
  status=$?
  set -e
  local counts failed total
  counts=$(tail -n +"$from" "$log" |
    sed -n 's/.*[0-9]% tests passed, \([0-9]*\) tests\{0,1\} failed out of \([0-9]*\)$/\1 \2/p')
  while read -r failed total; do
    [ -n "$total" ] || continue
    leg_tests=$((leg_tests + total - failed))
    if [ "$status" -ne 0 ]; then leg_failure="$failed of $total tests failed"; fi
  done <<<"$counts"
  [ "$status" -eq 0 ] && return 0
  leg_failed "${leg_failure:-failed: $*}"
  if grep -q -E '^ *Start +[0-9]+: ' <(tail -n +"$from" "$log"); then
    # ctest: every test that did not pass, with its output, and the summary.
    tail -n +"$from" "$log" |
      grep -v -E '^ *Start +[0-9]+: |^ *[0-9]+/[0-9]+ Test +#[0-9]+: .* +Passed +[0-9.]+ sec$' >&2
  else
    tail -n +"$from" "$log" | tail -n 100 >&2
  fi
  echo "make.sh: the whole output is in $log" >&2
  exit 1
}

# The width of the leg column: the longest leg name, "windows-arm64
# release", and a space.
leg_column=22
# One line a step, under its leg's line, cut to the terminal's usual width.
step_line() {
  local line
  line=$(printf '%s %-*s %s' "$(date +%H:%M:%S)" "$leg_column" "" "$1")
  [ "${#line}" -le 100 ] || line="${line:0:97}..."
  printf '%s\n' "$line"
}

elapsed() {
  local seconds=$(($(date +%s) - $1))
  if [ "$seconds" -ge 60 ]; then
    printf '%d min %02d s' $((seconds / 60)) $((seconds % 60))
  else
    printf '%d s' "$seconds"
  fi
}
leg_started=0
leg_failed() {
  printf '%s %-*s FAILED after %s: %s\n' "$(date +%H:%M:%S)" "$leg_column" "$leg" "$(elapsed "$leg_started")" "$1"
}
# run_leg NAME FUNCTION
run_leg() {
  leg=$1
  leg_tests=0
  leg_failure=
  leg_started=$(date +%s)
  printf '%s %-*s started\n' "$(date +%H:%M:%S)" "$leg_column" "$leg"
  printf '\n==== %s\n' "$leg" >>"$log"
  "$2"
  local counts=
  if [ "$leg_tests" -eq 1 ]; then counts=", 1 test passed"; fi
  if [ "$leg_tests" -gt 1 ]; then counts=", $leg_tests tests passed"; fi
  printf '%s %-*s passed in %s%s\n' "$(date +%H:%M:%S)" "$leg_column" "$leg" "$(elapsed "$leg_started")" "$counts"
  all_tests=$((all_tests + leg_tests))
}

source_files() {
  git ls-files -- '*.c' '*.cpp' '*.h' 2>/dev/null ||
    find include src tools tests -name '*.c' -o -name '*.cpp' -o -name '*.h'
}

# The file a release step wrote is the one the release checks checked:
# same_as_checked BUILD_FOLDER CHECK_FOLDER PATTERN
same_as_checked() {
  local checked shipped found=0
  for checked in "$1/$2"/$3; do
    [ -e "$checked" ] || continue
    shipped=$1/$(basename "$checked")
    cmp "$checked" "$shipped"
    cmp "$checked.sha256" "$shipped.sha256"
    echo "$shipped is the file the tests checked"
    found=1
  done
  if [ "$found" -eq 0 ]; then
    echo "make.sh: no $3 checked in $1/$2" >&2
    return 1
  fi
}

# Any finding fails (.clang-tidy makes every warning an error).
check_tidy() {
  source_files | grep -E '^(src|tools|interfaces)/.*\.cpp$' |
    xargs -r -P "$(nproc)" -n 1 clang-tidy -p build/linux --quiet 2>&1 |
    { grep -v -E '^[0-9]+ warnings? generated\.$' || true; }
}

# The code's tests of a preset: configure, build (TARGETS or all), ctest
# -LE release.
code_preset() {
  local preset=$1
  shift
  run cmake --preset "$preset"
  if [ "$#" -gt 0 ]; then
    run cmake --build --preset "$preset" --target "$@"
  else
    run cmake --build --preset "$preset"
  fi
  run ctest --preset "$preset" --parallel "$CTEST_PARALLEL_LEVEL" --label-exclude release
}

check_format() {
  source_files | xargs -r clang-format --dry-run --Werror
}
# The sources' format, then the history's rules (tests/history).
code_format() {
  run check_format
  run tests/history/check_history.sh
}

code_table() {
  run ./make.sh table --from 300 --to 300
}

code_linux() {
  run cmake --preset linux
  # After the build: some sources include headers the build writes (the
  # array loop's record of the library it was built with).
  run cmake --build --preset linux
  run check_tidy
  run ctest --preset linux --parallel "$CTEST_PARALLEL_LEVEL" --label-exclude release
  # The chart and accuracy scripts still run, in a UTF-8 locale for
  # gnuplot's degree sign; the chart stays in the build folder.
  run env LC_ALL=C.UTF-8 docs/plot.sh build/linux/air-properties.svg build/linux/bin/kt38if-table
  run docs/accuracy.py build/linux/bin/kt38if-table
}

code_sanitize() { code_preset sanitize; }
# The thread tests alone run under ThreadSanitizer: only their program is
# built.
code_tsan() { code_preset tsan kt38if_tests; }
# The fuzz leg runs the fuzzers alone: nothing else is built.
code_fuzz() { code_preset fuzz kt38if_fuzz kt38if_elf_fuzz kt38if_pe_fuzz; }
code_windows() { code_preset windows; }
code_aarch64() { code_preset aarch64; }
code_windows-arm64() { code_preset windows-arm64; }
# Both Mac architectures, each a preset of its own.
code_macos() {
  code_preset macos-arm64
  code_preset macos-x86_64
}
# The page's tests drive Debian's chromium with playwright-core, and the
# package's declarations go through typescript: both pinned in
# tests/wasm/browser/package-lock.json and installed from the npm registry
# into build/browser-tools (no browser is downloaded).  The page's tests
# compare with the table program of the table leg.
install_browser_tools() {
  mkdir -p build/browser-tools
  cp tests/wasm/browser/package.json tests/wasm/browser/package-lock.json build/browser-tools/
  (cd build/browser-tools && npm ci --no-audit --no-fund --ignore-scripts)
}
# The bundlers the README example is built with (tests/wasm/bundlers),
# pinned likewise, into build/bundler-tools.
install_bundler_tools() {
  mkdir -p build/bundler-tools
  cp tests/wasm/bundlers/package.json tests/wasm/bundlers/package-lock.json build/bundler-tools/
  (cd build/bundler-tools && npm ci --no-audit --no-fund --ignore-scripts)
}
code_wasm() {
  if ! command -v npm >/dev/null; then run ensure_packages npm; fi
  run install_browser_tools
  run install_bundler_tools
  run cmake --preset table
  run cmake --build --preset table
  code_preset wasm
  # The tests that need Node alone, once more under Debian's own Node (18)
  # as an ordinary user, in a bookworm chroot from the Debian leg's base.
  mkdir -p build/debian
  run "${as_root[@]}" env ${KT38IF_DEBIAN_MIRROR:+"KT38IF_DEBIAN_MIRROR=$KT38IF_DEBIAN_MIRROR"} \
    tests/wasm/check_debian_node.sh build/debian
}

# The release checks of a preset, then the archive the package step writes
# (ARCHIVE, for a preset that ships one) and the wheel, each the same bytes
# as the file the checks checked: release_preset PRESET [ARCHIVE]
release_preset() {
  local preset=$1 archive=${2:-}
  run ctest --preset "$preset" --parallel "$CTEST_PARALLEL_LEVEL" --label-regex release
  if [ -n "$archive" ]; then
    run cpack --preset "$preset"
    run same_as_checked "build/$preset" archive-check "$archive"
  fi
  run cmake --build --preset "$preset" --target kt38if_wheel
  run same_as_checked "build/$preset" wheel-check 'kt38if-*.whl'
}
release_linux() { release_preset linux 'kt38if-*.tar.gz'; }
release_windows() { release_preset windows 'kt38if-*.zip'; }
release_aarch64() { release_preset aarch64; }
release_windows-arm64() { release_preset windows-arm64 'kt38if-*.zip'; }
release_macos() {
  release_preset macos-arm64 'kt38if-*.tar.gz'
  release_preset macos-x86_64
}
# The npm tarball installed offline, and the page's zip.
release_wasm() { run ctest --preset wasm --label-regex release; }
release_debian() {
  mkdir -p build/debian
  run "${as_root[@]}" env ${KT38IF_DEBIAN_MIRROR:+"KT38IF_DEBIAN_MIRROR=$KT38IF_DEBIAN_MIRROR"} \
    tests/debian/check_packages.sh build/debian
}

# What every leg needs, installed where missing.
install_packages() {
  local packages more name
  mapfile -t packages < <(build_depends)
  for name in "${!leg_packages[@]}"; do
    read -r -a more <<<"${leg_packages[$name]}"
    packages+=("${more[@]}")
  done
  run ensure_packages "${packages[@]}"
  run ensure_packages "$(clang_runtime_package)"
}

# Tests run on every core there is (nproc counts those the process may use,
# as under taskset), unless CTEST_PARALLEL_LEVEL says otherwise; the count
# is passed to ctest, as the test presets' own (8, for a run by hand) would
# win over the variable.
CTEST_PARALLEL_LEVEL=${CTEST_PARALLEL_LEVEL:-$(nproc)}
export CTEST_PARALLEL_LEVEL

verb=${1:-}
case "$verb" in
  table)
    shift
    mapfile -t packages < <(build_depends nocheck)
    mkdir -p build
    : >"$table_log"
    mapfile -t missing < <(missing_packages "${packages[@]}")
    if [ "${#missing[@]}" -gt 0 ]; then
      step "installing ${#missing[@]} packages (apt's output in $table_log)" \
        ensure_packages "${missing[@]}"
    fi
    step "configuring build/table" cmake --preset table
    step "building build/table" cmake --build --preset table
    build/table/bin/kt38if-table "$@"
    ;;
  test)
    if [ "$#" -ne 1 ]; then
      usage >&2
      exit 2
    fi
    need_root
    mkdir -p build
    : >"$log"
    echo "make.sh: the whole output goes to $log"
    all_tests=0
    all_started=$(date +%s)
    run_leg packages install_packages
    for name in "${code_legs[@]}"; do run_leg "$name" "code_$name"; done
    for name in "${release_legs[@]}"; do run_leg "$name release" "release_$name"; done
    printf '%s every leg passed in %s, %s tests\n' "$(date +%H:%M:%S)" "$(elapsed "$all_started")" \
      "$all_tests"
    ;;
  help | --help | -h)
    usage
    ;;
  *)
    usage >&2
    exit 2
    ;;
esac
