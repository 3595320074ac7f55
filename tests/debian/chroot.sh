# Fresh Debian 12 (bookworm) chroots for the checks that run in one, sourced
# by their scripts (as root): each chroot is unpacked from one debootstrap of
# minbase, kept as a tarball, and reaches Debian's archive (or
# KT38IF_DEBIAN_MIRROR) through apt.  The sourcing script calls
# unmount_chroots on exit.
mirror=${KT38IF_DEBIAN_MIRROR:-http://deb.debian.org/debian}
mounted=()

unmount_chroots() {
  local point
  for point in "${mounted[@]}"; do
    umount "$point" 2>/dev/null || umount -l "$point" 2>/dev/null || true
  done
  mounted=()
}

# Removes a chroot, never through a mount point into the machine's own files.
remove_chroot() {
  local root=$1
  if grep -q " $root/" /proc/mounts; then
    echo "$root still has file systems mounted in it; not removing it" >&2
    exit 1
  fi
  rm -rf --one-file-system "$root"
}

# new_chroot ROOT BASE_TARBALL: the chroot gets its own /proc and a /dev/shm
# for Python's process pools; its /dev is the minimal one debootstrap makes.
# The tarball is made on first use, its debootstrap log beside it.
new_chroot() {
  local root=$1 base=$2
  if [ ! -e "$base" ]; then
    local staging=$base.root
    remove_chroot "$staging"
    debootstrap --variant=minbase bookworm "$staging" "$mirror" >"${base%.tar}.log" 2>&1 ||
      { cat "${base%.tar}.log" >&2; exit 1; }
    tar -C "$staging" -cf "$base.part" .
    mv "$base.part" "$base"
    remove_chroot "$staging"
  fi
  remove_chroot "$root"
  mkdir -p "$root"
  tar -C "$root" -xf "$base"
  cat >"$root/etc/apt/sources.list" <<SOURCES
deb $mirror bookworm main
deb $mirror bookworm-updates main
deb http://deb.debian.org/debian-security bookworm-security main
SOURCES
  cp /etc/resolv.conf "$root/etc/resolv.conf"
  mount -t proc proc "$root/proc"
  mounted+=("$root/proc")
  mkdir -p "$root/dev/shm"
  mount -t tmpfs -o size=1g tmpfs "$root/dev/shm"
  mounted+=("$root/dev/shm")
}

# in_chroot ROOT COMMAND...: as root, with a clean environment.
in_chroot() {
  local root=$1
  shift
  chroot "$root" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LC_ALL=C.UTF-8 \
    DEBIAN_FRONTEND=noninteractive "$@"
}
