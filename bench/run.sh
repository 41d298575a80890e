#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Runs every benchmark: the Google Benchmark programs, then each bench/*.sh
# script, which times a whole job beside the peer tool in the same run.
# Scripts named make-*.sh prepare data and are not benchmarks themselves.
set -uo pipefail
build=${1:-build-bench}
status=0
# The long media, made once, so that every program and script finds it.
if [ -f bench/make-media.sh ]; then
  export BRIVANE_BENCH_MEDIA=${BRIVANE_BENCH_MEDIA:-$build/bench-media}
  echo "== preparing media in $BRIVANE_BENCH_MEDIA"
  bash bench/make-media.sh "$BRIVANE_BENCH_MEDIA" >/dev/null || status=1
fi
for b in "$build"/bench/bench-*; do
  [ -x "$b" ] || continue
  # A binary whose source has gone is stale, not a benchmark.
  [ -f "bench/$(basename "$b" | sed 's/^bench-//').cpp" ] || continue
  echo "== $(basename "$b")"
  "$b" --benchmark_min_time=0.2 || status=1
done
for s in bench/*.sh; do
  case "$(basename "$s")" in run.sh | make-*.sh) continue ;; esac
  echo "== $(basename "$s")"
  bash "$s" "$build" || status=1
done
exit $status
