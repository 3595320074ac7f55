#!/usr/bin/env bash
# The tests of the wasm preset that need Node alone (ctest label "node": the
# npm package's and the page's), run as an ordinary user under Debian's own
# nodejs (18.x) in a fresh Debian 12 (bookworm) chroot that holds nothing
# else but minbase.  The build tree is the one the wasm leg built, bound
# read-only at the same path, so that the tests' paths hold in the chroot;
# only Debian's archive is reached, for nodejs.  Needs root (debootstrap,
# mount, chroot; ./make.sh test runs it through sudo) and a configured and
# built build/wasm.  The chroot is made from OUT_DIR/bookworm-minbase.tar,
# which the Debian leg uses too.  With --browsers (by hand: it fetches
# about 200 MB more), the page's browser tests run there too, with Debian's
# chromium, chromium-sandbox and firefox-esr, as a user of a stock Debian 12
# runs them.
#   check_debian_node.sh OUT_DIR [--browsers]
set -euo pipefail
PATH=/usr/sbin:/usr/bin:/sbin:/bin:$PATH
if [ "$(id -u)" -ne 0 ]; then
  echo "check_debian_node.sh: needs root for debootstrap, mount and chroot; run it with sudo" >&2
  exit 1
fi
source=$(cd "$(dirname "$0")/../.." && pwd)
mkdir -p "$1"
out=$(cd "$1" && pwd)
root=$out/node-root
base=$out/bookworm-minbase.tar
# The tests' ctest labels and name, and the Debian packages they need.
labels='^node$' names=. packages=(nodejs)
if [ "${2:-}" = --browsers ]; then
  labels='^release$' names='^wasm\.page' packages=(nodejs python3 chromium chromium-sandbox firefox-esr)
fi

# shellcheck source=../debian/chroot.sh
source "$source/tests/debian/chroot.sh"
finish() {
  unmount_chroots
  remove_chroot "$root"
  if [ -n "${SUDO_UID:-}" ]; then
    chown -R "$SUDO_UID:${SUDO_GID:-$SUDO_UID}" "$out"
  fi
}
trap finish EXIT

# The tests as ctest holds them: each one's command, with the chroot's node
# in place of the one the build found, its environment and its folder, as
# one line of shell words; Python and the screenshots' folder are the
# chroot's own.
tests=$out/node-tests.sh
(cd "$source" && ctest --preset wasm --label-regex "$labels" --tests-regex "$names" --show-only=json-v1) |
  python3 -c '
import json, shlex, sys
tests = json.load(sys.stdin)["tests"]
if not tests:
    sys.exit("check_debian_node.sh: ctest lists no such test in build/wasm")
for test in tests:
    properties = {p["name"]: p["value"] for p in test.get("properties", [])}
    command = ["node"] + test["command"][1:]
    words = ["run", test["name"], properties.get("WORKING_DIRECTORY", "/"), "env"]
    words += properties.get("ENVIRONMENT", [])
    words += ["KT38IF_PYTHON=python3", "KT38IF_ARTIFACTS=/tmp/artifacts"] + command
    print(" ".join(shlex.quote(w) for w in words))
' >"$tests"

started=$(date +%s)
new_chroot "$root" "$base"
in_chroot "$root" apt-get update -q >"$out/node-apt.log" 2>&1 ||
  { cat "$out/node-apt.log" >&2; exit 1; }
in_chroot "$root" apt-get install -y -q --no-install-recommends "${packages[@]}" >>"$out/node-apt.log" 2>&1 ||
  { tail -n 50 "$out/node-apt.log" >&2; exit 1; }
version=$(in_chroot "$root" node --version)
case "$version" in
  v18.*) ;;
  *) echo "check_debian_node.sh: Debian 12's nodejs is $version, not 18.x" >&2; exit 1 ;;
esac
in_chroot "$root" useradd --create-home --shell /bin/sh tester
mkdir -p "$root$source"
mount --bind "$source" "$root$source"
mounted=("$root$source" "${mounted[@]}")
mount -o remount,bind,ro "$root$source"

cat >"$root/run-tests.sh" <<'RUNNER'
# run NAME FOLDER COMMAND...: one test, its output, and a tally.
passed=0
failed=()
run() {
  local name=$1 folder=$2
  shift 2
  echo "== $name"
  if (cd "$folder" && "$@"); then passed=$((passed + 1)); else failed+=("$name"); fi
}
RUNNER
cat "$tests" >>"$root/run-tests.sh"
cat >>"$root/run-tests.sh" <<'RUNNER'
echo "under $(node --version) as $(id -un): ${#failed[@]} of $((passed + ${#failed[@]})) tests failed${failed[*]:+: ${failed[*]}}"
[ "${#failed[@]}" -eq 0 ]
RUNNER
chroot --userspec=tester:tester "$root" env -i PATH=/usr/bin:/bin HOME=/home/tester \
  LC_ALL=C.UTF-8 bash /run-tests.sh
echo "Debian's Node $version in a bookworm chroot: $(wc -l <"$tests") tests passed in $(($(date +%s) - started)) s"
