#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# A 60-second range of a long DVD .vob to AVI with brivane-cli beside ffmpeg,
# in the same run: MPEG-4 Part 2 video and MP3 sound at the same bit rates
# (against ffmpeg's AVI muxer with -c:v mpeg4 -c:a libmp3lame), and
# uncompressed YV12 with PCM, whose write rate is set beside dd writing the
# same number of bytes. The runs alternate and the best of three counts.
set -euo pipefail
build=${1:-build-bench}
cli="$build/bin/brivane-cli"
[ -x "$cli" ] || { echo "avi.sh: $cli not built"; exit 1; }
dir=${BRIVANE_BENCH_MEDIA:-$build/bench-media}
vob=$(bash bench/make-media.sh "$dir" | grep 'long-dvd.vob$')
out=$(mktemp -d "${TMPDIR:-/tmp}/brivane-avi-bench.XXXXXX")
trap 'rm -rf "$out"' EXIT
export XDG_CONFIG_HOME="$out/config"

run() {  # "wall-seconds cpu-seconds"
  /usr/bin/time -o "$out/time.txt" -f '%e %U %S' "$@" >/dev/null 2>&1
  awk '{ printf "%.2f %.2f\n", $1, $2 + $3 }' "$out/time.txt"
}
better() {
  if [ -z "$1" ] || [ "$(echo "${2%% *} < ${1%% *}" | bc -l)" = 1 ]; then echo "$2"; else echo "$1"; fi
}

cat "$vob" >/dev/null
o="" p=""
for _ in 1 2 3; do
  o=$(better "$o" "$(run "$cli" avi "$vob" -y --from 0 --to 60 --vcodec mpeg4 --vbitrate 1500 \
    --acodec libmp3lame --abitrate 128 --out "$out/ours.avi")")
  p=$(better "$p" "$(run ffmpeg -nostdin -v quiet -y -t 60 -i "$vob" -c:v mpeg4 -b:v 1500k \
    -c:a libmp3lame -b:a 128k "$out/peer.avi")")
done
read -r ow oc <<<"$o"
read -r pw pc <<<"$p"
printf 'mpeg4+mp3  brivane %6.2f s (cpu %6.2f s)   ffmpeg %6.2f s (cpu %6.2f s)\n' "$ow" "$oc" "$pw" "$pc"
printf '           time ratio brivane/ffmpeg: wall %.2f (target: at most 1.10)\n' \
  "$(echo "$ow / ($pw + 0.001)" | bc -l)"

u=""
for _ in 1 2 3; do
  u=$(better "$u" "$(run "$cli" avi "$vob" -y --from 0 --to 60 --vcodec none --acodec pcm \
    --out "$out/raw.avi")")
done
bytes=$(stat -c %s "$out/raw.avi")
mb=$((bytes / 1048576))
d=""
for _ in 1 2 3; do
  d=$(better "$d" "$(run dd if=/dev/zero of="$out/dd.bin" bs=1M count="$mb" conv=fsync)")
done
read -r uw _ <<<"$u"
read -r dw _ <<<"$d"
printf 'uncompressed %d MB: brivane %.2f s (%.0f MB/s)   dd %.2f s (%.0f MB/s)\n' "$mb" "$uw" \
  "$(echo "$mb / ($uw + 0.001)" | bc -l)" "$dw" "$(echo "$mb / ($dw + 0.001)" | bc -l)"
