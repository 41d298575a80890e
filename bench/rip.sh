#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Ripping the AC-3 track of a long DVD .vob with brivane-cli beside ffmpeg, in
# the same run: to WAV (against pcm_s16le) and to MP3 at 128 kbit/s constant
# bitrate (against libmp3lame), wall-clock and CPU time and peak memory.
# The runs alternate between the two programs and the best of three counts,
# so a busy machine slows both alike.
set -euo pipefail
build=${1:-build-bench}
cli="$build/bin/brivane-cli"
[ -x "$cli" ] || { echo "rip.sh: $cli not built"; exit 1; }
dir=${BRIVANE_BENCH_MEDIA:-$build/bench-media}
vob=$(bash bench/make-media.sh "$dir" | grep 'long-dvd.vob$')
out=$(mktemp -d "${TMPDIR:-/tmp}/brivane-rip-bench.XXXXXX")
trap 'rm -rf "$out"' EXIT
# Our stored settings stay out of the user's.
export XDG_CONFIG_HOME="$out/config"

# One run: "wall-seconds cpu-seconds peak-kB".
run() {
  /usr/bin/time -o "$out/time.txt" -f '%e %U %S %M' "$@" >/dev/null 2>&1
  awk '{ printf "%.2f %.2f %d\n", $1, $2 + $3, $4 }' "$out/time.txt"
}
better() {  # keeps the run with less wall time
  if [ -z "$1" ] || [ "$(echo "${2%% *} < ${1%% *}" | bc -l)" = 1 ]; then echo "$2"; else echo "$1"; fi
}

compare() {  # name target -- ours... -- peer...
  local name=$1 target=$2 ours=() peer=() o="" p=""
  shift 3
  while [ "$1" != -- ]; do ours+=("$1"); shift; done
  shift
  peer=("$@")
  for _ in 1 2 3; do
    o=$(better "$o" "$(run "${ours[@]}")")
    p=$(better "$p" "$(run "${peer[@]}")")
  done
  read -r ow oc om <<<"$o"
  read -r pw pc pm <<<"$p"
  printf '%-4s brivane %6.2f s (cpu %6.2f s) %6d kB   ffmpeg %6.2f s (cpu %6.2f s) %6d kB\n' \
    "$name" "$ow" "$oc" "$om" "$pw" "$pc" "$pm"
  printf '     speed ratio ffmpeg/brivane: wall %.2f, cpu %.2f (target: %s)\n' \
    "$(echo "$pw / ($ow + 0.001)" | bc -l)" "$(echo "$pc / ($oc + 0.001)" | bc -l)" "$target"
  last=$o
}

cat "$vob" >/dev/null  # both read from the page cache
# -y: each of the three runs replaces the files of the one before.
compare WAV "at least 1.00, aim 1.25" -- "$cli" rip "$vob" -y --format wav --rate 48000 --out "$out/ours" \
  -- ffmpeg -nostdin -v quiet -y -i "$vob" -vn -acodec pcm_s16le "$out/peer.wav"
whole=$last
compare MP3 "at least 0.90" -- "$cli" rip "$vob" -y --format mp3 --bitrate 128 --mp3-mode jstereo --rate source \
  --out "$out/ours" -- ffmpeg -nostdin -v quiet -y -i "$vob" -vn -c:a libmp3lame -b:a 128k "$out/peer.mp3"

# Peak memory stays flat whatever the length: a fifth of the movie against all.
fifth=$(run "$cli" rip "$vob" -y --format wav --to 200pm --out "$out/fifth")
printf 'peak memory: a fifth of the movie %d kB, the whole movie %d kB (target: about the same)\n' \
  "${fifth##* }" "${whole##* }"
