#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Ripping the AC-3 track of a long DVD .vob with brivane-cli beside ffmpeg, in
# the same run: to WAV (against pcm_s16le) and to MP3 at 128 kbit/s constant
# bitrate (against libmp3lame), wall-clock time and peak memory of each.
set -euo pipefail
build=${1:-build-bench}
cli="$build/bin/brivane-cli"
[ -x "$cli" ] || { echo "rip.sh: $cli not built"; exit 1; }
dir=${BRIVANE_BENCH_MEDIA:-$build/bench-media}
vob=$(bash bench/make-media.sh "$dir" | grep 'long-dvd.vob$')
out=$(mktemp -d "${TMPDIR:-/tmp}/brivane-rip-bench.XXXXXX")
trap 'rm -rf "$out"' EXIT

# Best of three runs of a command: "seconds peak-kB".
measure() {
  local best="" line
  for _ in 1 2 3; do
    /usr/bin/time -o "$out/time.txt" -f '%e %M' "$@" >/dev/null 2>&1
    line=$(tail -1 "$out/time.txt")
    if [ -z "$best" ] || [ "$(echo "${line% *} < ${best% *}" | bc -l)" = 1 ]; then best=$line; fi
  done
  echo "$best"
}

report() {  # name ours peer
  local os=${2% *} om=${2#* } ps=${3% *} pm=${3#* }
  [ "$os" = 0.00 ] && os=0.01
  printf '%-5s brivane %6.2f s %7d kB   ffmpeg %6.2f s %7d kB   speed ratio (ffmpeg/brivane) %.2f\n' \
    "$1" "$os" "$om" "$ps" "$pm" "$(echo "$ps / $os" | bc -l)"
}

cat "$vob" >/dev/null  # both read from the page cache
wav_ours=$(measure "$cli" rip "$vob" --format wav --rate 48000 --out "$out/ours")
wav_peer=$(measure ffmpeg -nostdin -v error -y -i "$vob" -vn -acodec pcm_s16le "$out/peer.wav")
report WAV "$wav_ours" "$wav_peer"
echo "      target: ratio at least 1.00 (aim 1.25)"

mp3_ours=$(measure "$cli" rip "$vob" --format mp3 --mp3-vbr off --mp3-mode jstereo --rate source --out "$out/ours")
mp3_peer=$(measure ffmpeg -nostdin -v error -y -i "$vob" -vn -c:a libmp3lame -b:a 128k "$out/peer.mp3")
report MP3 "$mp3_ours" "$mp3_peer"
echo "      target: ratio at least 0.90"

# Peak memory stays flat whatever the length: a fifth of the movie against all.
fifth=$(measure "$cli" rip "$vob" --format wav --to 200 --out "$out/fifth")
printf 'peak memory: a fifth of the movie %d kB, the whole movie %d kB (target: about the same)\n' \
  "${fifth#* }" "${wav_ours#* }"
