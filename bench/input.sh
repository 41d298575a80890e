#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Reading a whole movie through an input module against `cat FILE > /dev/null`,
# both from the page cache, in the same run; and the stream scan's time.
set -euo pipefail
build=${1:-build-bench}
bench="$build/bench/bench-ScanBench"
[ -x "$bench" ] || { echo "input.sh: $bench not built"; exit 1; }
dir=${BRIVANE_BENCH_MEDIA:-$build/bench-media}
bash bench/make-media.sh "$dir" >/dev/null
export BRIVANE_BENCH_MEDIA=$dir

# Best of five wall-clock times of `cat FILE > /dev/null`, in seconds.
best_cat() {
  local best=999 t
  for _ in 1 2 3 4 5; do
    t=$( { TIMEFORMAT=%3R; time cat "$1" > /dev/null; } 2>&1 )
    best=$(echo "if ($t < $best) $t else $best" | bc -l)
  done
  echo "$best"
}

csv=$("$bench" --benchmark_filter='Read|Scan' --benchmark_format=csv --benchmark_min_time=0.3 2>/dev/null)
# Column $2 of benchmark $1, as a plain decimal number.
field() { echo "$csv" | awk -F, -v n="\"$1/real_time\"" '$1 == n { printf "%f\n", $'"$2"' }'; }

for pair in "BM_ReadVobThroughNull64K long-dvd.vob" "BM_ReadDatThroughVcd64K long-vcd.dat"; do
  set -- $pair
  file="$dir/$2"
  bytes=$(stat -c %s "$file")
  ours=$(field "$1" 6)   # bytes_per_second, from wall-clock time
  cat_s=$(best_cat "$file")
  [ "$cat_s" = 0 ] && cat_s=0.001
  cat_mbs=$(echo "$bytes / $cat_s / 1000000" | bc -l)
  ours_mbs=$(echo "$ours / 1000000" | bc -l)
  printf '%-26s %8.0f MB/s   cat %8.0f MB/s   ratio %.2f\n' "$1" "$ours_mbs" "$cat_mbs" \
    "$(echo "$ours_mbs / $cat_mbs" | bc -l)"
done
for b in BM_ScanDvdVob BM_ScanVcdDat; do
  printf '%-26s %8.2f ms per scan of 5000 KB (target: well under 50 ms)\n' "$b" "$(field "$b" 3)"
done
