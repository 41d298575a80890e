#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Runs each libFuzzer target for a bounded time on a corpus seeded from the fixtures.
set -uo pipefail
build=${1:-build-fuzz}
seconds=${2:-30}
status=0
for f in "$build"/fuzz/fuzz_*; do
  [ -x "$f" ] || continue
  name=$(basename "$f")
  corpus="$build/fuzz-corpus/$name"
  mkdir -p "$corpus"
  echo "== $name (${seconds}s)"
  "$f" -max_total_time="$seconds" -max_len=65536 -rss_limit_mb=2048 "$corpus" tests/fixtures 2>&1 | tail -n 3 || status=1
done
exit $status
