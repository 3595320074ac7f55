#!/usr/bin/env bash
# The Debian packages, built and tested the way Debian builds and users
# install them, in fresh Debian 12 (bookworm) chroots made with debootstrap:
#   1. a build chroot with only build-essential and the Build-Depends
#      (apt-get build-dep) builds the packages with dpkg-buildpackage -us -uc
#      -b, test suite included, from two clean exports of this tree in two
#      folders, and the two sets of .deb files must be byte for byte the
#      same; lintian then checks the .changes and must report nothing;
#   2. an install chroot with only the tools debian/tests/control names
#      installs the .deb files with apt-get install ./*.deb, runs
#      debian/tests/installed, removes the packages again with their
#      dependencies, and must be left exactly as it was before.
# The .deb files, each with its SHA-256 file, and the .changes and .buildinfo
# land in OUT_DIR/debs.  Needs root (debootstrap, mount, chroot; ./make.sh
# test runs it through sudo, and hands OUT_DIR back to the user who called
# sudo) and Debian's debootstrap; the chroots reach Debian's archive through
# apt.
#   check_packages.sh OUT_DIR
set -euo pipefail
# debootstrap and chroot are in /usr/sbin, which a user's PATH (kept by
# su without -) may leave out.
PATH=/usr/sbin:/usr/bin:/sbin:/bin:$PATH
if [ "$(id -u)" -ne 0 ]; then
  echo "check_packages.sh: needs root for debootstrap, mount and chroot; run it with sudo" >&2
  exit 1
fi
source=$(cd "$(dirname "$0")/../.." && pwd)
mkdir -p "$1"
out=$(cd "$1" && pwd)
start=$(date +%s)

# The version the packages carry; version.changelogs_match_project checks
# that it is the project's.
version=$(sed -n '1s/^kt38if (\([^)]*\)).*/\1/p' "$source/debian/changelog")

# shellcheck source=chroot.sh
source "$source/tests/debian/chroot.sh"
# On any exit: no mount left, no chroot left, and under sudo the logs, the
# packages and the base tarball owned by the user who called it.
finish() {
  unmount_chroots
  remove_chroot "$out/build-root"
  remove_chroot "$out/install-root"
  if [ -n "${SUDO_UID:-}" ]; then
    chown -R "$SUDO_UID:${SUDO_GID:-$SUDO_UID}" "$out"
  fi
}
trap finish EXIT

# One debootstrap for every chroot, kept in OUT_DIR (and by the check of
# the JavaScript under Debian's Node, which ./make.sh runs before).
base=$out/bookworm-minbase.tar
apt_install() {
  local root=$1
  shift
  in_chroot "$root" apt-get install -y -q --no-install-recommends "$@" >>"$out/apt.log" 2>&1 ||
    { tail -n 50 "$out/apt.log" >&2; exit 1; }
}
installed_packages() {
  in_chroot "$1" dpkg-query -W -f='${Status} ${Package}\n' | sed -n 's/^install ok installed //p' |
    LC_ALL=C sort
}
package_count() { installed_packages "$1" | wc -l; }
# The tracked and new files of the tree, as a clean checkout holds them.
export_tree() {
  mkdir -p "$1"
  (cd "$source" && git ls-files -z --cached --others --exclude-standard) |
    (cd "$source" && tar --null -T - -cf -) | tar -C "$1" -xf -
}

echo "== building in a fresh chroot"
build_root=$out/build-root
new_chroot "$build_root" "$base"
in_chroot "$build_root" apt-get update -q >>"$out/apt.log" 2>&1
apt_install "$build_root" build-essential
for folder in a b; do
  export_tree "$build_root/build/$folder/kt38if-$version"
done
in_chroot "$build_root" apt-get build-dep -y -q --no-install-recommends \
  "/build/a/kt38if-$version" >>"$out/apt.log" 2>&1 || { tail -n 50 "$out/apt.log" >&2; exit 1; }
echo "build chroot: $(package_count "$build_root") packages"
# The second build is for the bytes alone: the test suite, which cannot
# change them, runs in the first.
jobs=$(nproc)
for folder in a b; do
  options="parallel=$jobs"
  [ "$folder" = b ] && options="$options nocheck"
  in_chroot "$build_root" sh -c "cd /build/$folder/kt38if-$version &&
    DEB_BUILD_OPTIONS='$options' dpkg-buildpackage -us -uc -b" \
    >"$out/build-$folder.log" 2>&1 || { tail -n 80 "$out/build-$folder.log" >&2; exit 1; }
done
grep -E '^[0-9]+% tests passed, [0-9]+ tests? failed out of [0-9]+$' "$out/build-a.log" |
  sed 's/^/the Debian build: /'
for deb in "$build_root"/build/a/*.deb; do
  cmp "$deb" "$build_root/build/b/$(basename "$deb")"
done
echo "two builds in two folders: the same bytes in every .deb"
rm -rf "$out/debs"
mkdir "$out/debs"
cp "$build_root"/build/a/*.deb "$build_root"/build/a/*.changes "$build_root"/build/a/*.buildinfo \
  "$out/debs/"
# The writer of the archives' and wheels' checksum files.
built=("$out"/debs/*.deb)
(IFS=';' && cmake -DFILES="${built[*]}" -P "$source/cmake/sha256_file.cmake")

echo "== lintian"
apt_install "$build_root" lintian
cp -r "$out/debs" "$build_root/lintian"
in_chroot "$build_root" sh -c 'cd /lintian && lintian --allow-root --fail-on error,warning,info --info *.changes' ||
  { echo "lintian reports the packages (above)" >&2; exit 1; }
echo "lintian: nothing reported"

echo "== installing in a fresh chroot"
install_root=$out/install-root
new_chroot "$install_root" "$base"
in_chroot "$install_root" apt-get update -q >>"$out/apt.log" 2>&1
# The test's own tools, from debian/tests/control, less the packages under test.
mapfile -t tools < <(sed -n '/^Depends:/,/^[A-Z]/p' "$source/debian/tests/control" |
  sed -e 's/^Depends://' -e '/^[A-Z]/d' | tr ',' '\n' | tr -d ' ' | grep -v -E '^$' |
  grep -v -E '^(libkt38if1|libkt38if-dev|kt38if-tools|python3-kt38if)$')
apt_install "$install_root" "${tools[@]}"
snapshot() {
  in_chroot "$install_root" find / -xdev \( -path /proc -o -path /dev -o -path /sys -o \
    -path /tmp -o -path /root -o -path /var/cache -o -path /var/lib/apt -o -path /var/lib/dpkg \
    -o -path /var/log -o -path /debs -o -path /src \) -prune -o -print | LC_ALL=C sort
}
snapshot >"$out/before.files"
cp -r "$out/debs" "$install_root/debs"
# debian/tests/installed as autopkgtest runs it, in the source tree, with the
# C host it builds.
mkdir -p "$install_root/src/debian" "$install_root/src/tests"
cp -r "$source/debian/tests" "$install_root/src/debian/tests"
cp -r "$source/tests/c_host" "$install_root/src/tests/c_host"
installed_packages "$install_root" >"$out/before.packages"
before=$(wc -l <"$out/before.packages")
packages=(libkt38if1 libkt38if-dev kt38if-tools python3-kt38if)
debs=()
for package in "${packages[@]}"; do
  deb=$(cd "$install_root/debs" && ls "$package"_"$version"_*.deb)
  debs+=("/debs/$deb")
done
apt_install "$install_root" "${debs[@]}"
echo "install chroot: $before packages, $(($(package_count "$install_root") - before)) more with kt38if's"
in_chroot "$install_root" /src/debian/tests/installed
# The packages, then whatever came with them: apt's autoremove keeps a
# dependency that some other package merely recommends.
in_chroot "$install_root" apt-get purge -y -q "${packages[@]}" >>"$out/apt.log" 2>&1
mapfile -t pulled_in < <(installed_packages "$install_root" | LC_ALL=C comm -13 "$out/before.packages" -)
if [ "${#pulled_in[@]}" -gt 0 ]; then
  in_chroot "$install_root" apt-get purge -y -q "${pulled_in[@]}" >>"$out/apt.log" 2>&1
fi
snapshot >"$out/after.files"
if ! diff -u "$out/before.files" "$out/after.files"; then
  echo "removing the packages left the files above behind (or took others)" >&2
  exit 1
fi
echo "removed again: no file left behind"
echo "Debian packages: built, reproducible, lintian-clean, installed, tested and removed in $(($(date +%s) - start)) s"
