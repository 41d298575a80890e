#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Runs each libFuzzer target for a bounded time on a corpus seeded from the
# fixtures. A crash fails the run and keeps the crashing input in the build dir.
set -uo pipefail
build=${1:-build-fuzz}
seconds=${2:-30}
status=0
seeds=()
[ -d tests/fixtures ] && seeds+=(tests/fixtures)
count=0
for f in "$build"/fuzz/fuzz_*; do
  [ -x "$f" ] || continue
  # A binary whose source has gone is stale, not a target.
  [ -f "fuzz/$(basename "$f").cpp" ] || continue
  count=$((count + 1))
  name=$(basename "$f")
  corpus="$build/fuzz-corpus/$name"
  artifacts="$build/fuzz-artifacts/$name/"
  log="$build/fuzz-$name.log"
  mkdir -p "$corpus" "$artifacts"
  echo "== $name (${seconds}s)"
  if "$f" -max_total_time="$seconds" -max_len=65536 -rss_limit_mb=2048 -timeout=20 \
       -artifact_prefix="$artifacts" "$corpus" "${seeds[@]}" >"$log" 2>&1; then
    tail -n 2 "$log"
  else
    status=1
    echo "!! $name failed; log $log, inputs in $artifacts"
    grep -m 1 -A 30 -E 'ERROR|runtime error|deadly signal' "$log" || tail -n 30 "$log"
  fi
done
echo "$count fuzz target(s) run"
exit $status
