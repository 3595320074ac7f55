#!/usr/bin/env bash
# The history's own rules, checked by the format leg of ./make.sh test:
# - a commit subject is at most 72 characters, for every commit after the
#   last one of release 1.5.0 (older subjects are as they were);
# - no debian/changelog entry is dated after the commit that wrote it (an
#   entry dated ahead claims a build that had not happened).
# Outside a git work tree (a source archive) there is no history to check.
#   check_history.sh [SOURCE_DIR]
set -euo pipefail
cd "${1:-$(dirname "$0")/../..}"
if ! git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  echo "no git history here: nothing to check"
  exit 0
fi
# The last commit of release 1.5.0, from which the rule holds.
since=eee7d5dfb3161f1af3a7ce08f66d748d7cd34a86
failed=0

if git cat-file -e "$since^{commit}" 2>/dev/null; then
  range=$since..HEAD
else
  # A shallow clone without that commit: what it holds is all after it.
  range=HEAD
fi
long=$(git log --format='%h %s' "$range" | awk 'length($0) - index($0, " ") > 72')
if [ -n "$long" ]; then
  echo "commit subjects over 72 characters:" >&2
  printf '%s\n' "$long" >&2
  failed=1
fi

# Each entry's trailer line (" -- NAME <MAIL>  DATE"), the time of the
# commit that last wrote it (now, for a line not yet committed).
now=$(date +%s)
while IFS=: read -r number line; do
  entry_date=${line##*>  }
  entry_time=$(date -d "$entry_date" +%s) || {
    echo "debian/changelog line $number: no date in '$line'" >&2
    failed=1
    continue
  }
  commit_time=$(git blame --porcelain -L "$number,$number" -- debian/changelog |
    sed -n 's/^committer-time //p' | head -n 1)
  if [ "$(git blame --porcelain -L "$number,$number" -- debian/changelog | head -c 40)" = \
    0000000000000000000000000000000000000000 ]; then
    commit_time=$now
  fi
  if [ "$entry_time" -gt "$commit_time" ]; then
    echo "debian/changelog line $number is dated $entry_date, after its commit" \
      "($(date -u -d "@$commit_time" '+%Y-%m-%d %H:%M:%S UTC'))" >&2
    failed=1
  fi
done < <(grep -n '^ -- ' debian/changelog)

if [ "$failed" -eq 0 ]; then
  echo "commit subjects since 1.5.0 within 72 characters; debian/changelog entries dated by their commits"
fi
exit "$failed"
