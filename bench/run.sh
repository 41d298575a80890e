#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Runs every benchmark: the Google Benchmark programs, then each bench/*.sh
# script, which times a whole job beside the peer tool in the same run.
set -uo pipefail
build=${1:-build-bench}
status=0
for b in "$build"/bench/bench-*; do
  [ -x "$b" ] || continue
  echo "== $(basename "$b")"
  "$b" --benchmark_min_time=0.2 || status=1
done
for s in bench/*.sh; do
  [ "$(basename "$s")" = run.sh ] && continue
  echo "== $(basename "$s")"
  bash "$s" "$build" || status=1
done
exit $status
