#!/bin/sh
# The library's ABI, as abidw writes it, against the checked-in baseline.
#   abi.sh check  LIBRARY BASELINE INCLUDE_DIR...   fails with abidiff's report on any change
#   abi.sh update LIBRARY BASELINE INCLUDE_DIR...   writes the baseline anew
# Only what the public headers declare counts; paths and source locations are
# left out, so the baseline does not depend on where the tree was built.
set -eu
verb=$1 library=$2 baseline=$3
shift 3
headers=""
for dir in "$@"; do
  headers="$headers --headers-dir $dir"
done
dump() {
  # shellcheck disable=SC2086
  abidw --no-corpus-path --no-comp-dir-path --no-show-locs --drop-private-types \
    --type-id-style hash $headers "$library"
}
case "$verb" in
  update)
    dump >"$baseline"
    echo "ABI baseline written to $baseline"
    ;;
  check)
    current=$(mktemp)
    trap 'rm -f "$current"' EXIT
    dump >"$current"
    if ! abidiff --no-show-locs "$baseline" "$current"; then
      echo "the ABI differs from $baseline (report above); if the change is meant," >&2
      echo "update the baseline: cmake --build build/linux --target kt38if_abi_baseline" >&2
      exit 1
    fi
    echo "ABI matches $baseline"
    ;;
  *)
    echo "usage: abi.sh check|update LIBRARY BASELINE INCLUDE_DIR..." >&2
    exit 2
    ;;
esac
