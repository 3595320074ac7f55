#!/usr/bin/env bash
# Instruction counts of each routine against its floor, under callgrind:
# exact and repeatable, unlike timings.  Run after ./make.sh test (or any
# build of the linux preset):  bench/callgrind_ratios.sh [BUILD_DIR]
# The probe prints which batch is which routine; the batches are
# kt38if_batch<I, false> (the routine) and kt38if_batch<I, true> (its floor).
set -euo pipefail
build=${1:-build/linux}
out=$(mktemp)
names=$(mktemp)
trap 'rm -f "$out" "$names"' EXIT
valgrind --tool=callgrind --callgrind-out-file="$out" "$build/bin/kt38if_callgrind_probe" >"$names" 2>/dev/null
callgrind_annotate --inclusive=yes --threshold=100 "$out" 2>/dev/null |
  awk '
    FNR == NR {
      if ($1 == "batch") { name[$2] = $3; order[++n] = $2 }
      next
    }
    match($0, /kt38if_batch<[0-9]+ul, (true|false)>\(/) {
      split(substr($0, RSTART + 13, RLENGTH - 15), parts, /ul, /)
      count = $1; gsub(",", "", count)
      cost[parts[1], parts[2]] = count
    }
    END {
      printf "%-11s %14s %14s %7s\n", "routine", "Ir routine", "Ir floor", "ratio"
      for (i = 1; i <= n; ++i) {
        r = order[i]
        printf "%-11s %14d %14d %7.3f\n", name[r], cost[r, "false"], cost[r, "true"], cost[r, "false"] / cost[r, "true"]
      }
    }' "$names" -
