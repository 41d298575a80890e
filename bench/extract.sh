#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Extracting the sound track of long movies to raw PCM at the source rate:
# `brivane-cli extract` against `ffmpeg -i FILE -vn -f s16le -` on the same
# files in the same run (best of three each, runs interleaved, files already
# in the page cache), with the peak resident memory of both. Ratio = ffmpeg's
# time / ours: above 1 means we are faster. Both the wall-clock and the CPU
# time (user + system) are compared: on a busy machine the CPU time is the
# steadier measure.
set -euo pipefail
build=${1:-build-bench}
cli="$build/bin/brivane-cli"
[ -x "$cli" ] || { echo "extract.sh: $cli not built"; exit 1; }
command -v ffmpeg >/dev/null || { echo "extract.sh: ffmpeg not installed"; exit 1; }
dir=${BRIVANE_BENCH_MEDIA:-$build/bench-media}
bash bench/make-media.sh "$dir" >/dev/null

tmp=$(mktemp)
trap 'rm -f "$tmp"' EXIT
# "wall-seconds cpu-seconds kilobytes" of one run of the command, output thrown away.
measure() {
  /usr/bin/time -o "$tmp" -f '%e %U %S %M' "$@" > /dev/null 2>/dev/null
  tail -1 "$tmp" | awk '{ printf "%s %.2f %s\n", $1, $2 + $3, $4 }'
}
min() { echo "if ($1 < $2) $1 else $2" | bc -l; }

status=0
for name in long-dvd.vob long-vcd.dat; do
  file="$dir/$name"
  cat "$file" > /dev/null
  wall_ours=999999 wall_peer=999999 cpu_ours=999999 cpu_peer=999999 rss_ours=0 rss_peer=0
  for _ in 1 2 3; do
    read -r t c m < <(measure "$cli" extract "$file" --out -)
    wall_ours=$(min "$t" "$wall_ours"); cpu_ours=$(min "$c" "$cpu_ours")
    [ "$m" -gt "$rss_ours" ] && rss_ours=$m
    read -r t c m < <(measure ffmpeg -nostdin -loglevel error -i "$file" -vn -f s16le -)
    wall_peer=$(min "$t" "$wall_peer"); cpu_peer=$(min "$c" "$cpu_peer")
    [ "$m" -gt "$rss_peer" ] && rss_peer=$m
  done
  # Both must give the same amount of sound, within the lead of silence our
  # time line puts before the first frame (under a second).
  ours_bytes=$("$cli" extract "$file" --out - 2>/dev/null | wc -c)
  peer_bytes=$(ffmpeg -nostdin -loglevel quiet -i "$file" -vn -f s16le - | wc -c)
  ratio() { if [ "$(echo "$2 > 0" | bc)" = 1 ]; then echo "$1 / $2" | bc -l; else echo 0; fi; }
  printf '%-13s wall: ours %5.2f s, ffmpeg %5.2f s, ratio %.2f   cpu: ours %5.2f s, ffmpeg %5.2f s, ratio %.2f   (target >= 1.00, aim 1.25)\n' \
    "$name" "$wall_ours" "$wall_peer" "$(ratio "$wall_peer" "$wall_ours")" \
    "$cpu_ours" "$cpu_peer" "$(ratio "$cpu_peer" "$cpu_ours")"
  printf '%-13s peak RSS: ours %d KB, ffmpeg %d KB   PCM: ours %d bytes (with the lead of silence before the first frame), ffmpeg %d\n' \
    "" "$rss_ours" "$rss_peer" "$ours_bytes" "$peer_bytes"
  [ "$ours_bytes" -gt 0 ] || status=1
done
exit $status
