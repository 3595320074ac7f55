#!/usr/bin/env bash
# Instructions per call of the library's power of ten, its accurate path
# alone, and glibc's pow(10, y) and exp10(y), under callgrind, over the same
# 2,048 uniform exponents 50 times.  Run after a build of the linux preset:
#   bench/callgrind_power_of_ten.sh [BUILD_DIR]
set -euo pipefail
build=${1:-build/linux}
out=$(mktemp)
trap 'rm -f "$out"' EXIT
calls=$((2048 * 50))
valgrind --tool=callgrind --callgrind-out-file="$out" "$build/bin/kt38if_power_of_ten_probe" >/dev/null 2>&1
callgrind_annotate --inclusive=yes --threshold=100 "$out" 2>/dev/null |
  awk -v calls="$calls" '
    match($0, /batch_[a-z0-9_]+\(/) {
      name = substr($0, RSTART + 6, RLENGTH - 7)
      count = $1; gsub(",", "", count)
      if (!(name in cost)) { cost[name] = count; order[++n] = name }
    }
    END {
      printf "%-14s %12s\n", "function", "Ir per call"
      for (i = 1; i <= n; ++i) printf "%-14s %12.1f\n", order[i], cost[order[i]] / calls
    }'
