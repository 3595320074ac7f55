#!/usr/bin/env bash
# Instruction counts of each routine against its floor, under callgrind:
# exact and repeatable, unlike timings.  Run after ./make.sh test (or any
# build of the linux preset):  bench/callgrind_ratios.sh [BUILD_DIR]
set -euo pipefail
build=${1:-build/linux}
out=$(mktemp)
trap 'rm -f "$out"' EXIT
valgrind --tool=callgrind --callgrind-out-file="$out" "$build/bin/kt38if_callgrind_probe" >/dev/null 2>&1
callgrind_annotate --inclusive=yes --threshold=100 "$out" 2>/dev/null |
  awk '
    match($0, /(routine|floor)_[A-Z]+\(/) {
      name = substr($0, RSTART, RLENGTH - 1)
      count = $1; gsub(",", "", count)
      split(name, parts, "_"); cost[parts[1], parts[2]] = count; seen[parts[2]] = 1
    }
    END {
      printf "%-11s %14s %14s %7s\n", "routine", "Ir routine", "Ir floor", "ratio"
      n = split("PUMOLWTS PUAVMOLW PUGENTHM PUGHCAPMCV PUGVISC", order, " ")
      for (i = 1; i <= n; ++i) {
        r = order[i]
        printf "%-11s %14d %14d %7.3f\n", r, cost["routine", r], cost["floor", r], cost["routine", r] / cost["floor", r]
      }
    }'
