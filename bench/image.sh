#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Making a 70-minute CD image from 48 kHz WAV files with brivane-cli burn
# --image: wall-clock and CPU time against the target (40x real time, under
# 105 s), and peak memory for 7 and for 70 minutes, which must stay flat.
# sox converting the same files to 44.1 kHz runs beside it for scale.
set -euo pipefail
build=${1:-build-bench}
cli="$build/bin/brivane-cli"
[ -x "$cli" ] || { echo "image.sh: $cli not built"; exit 1; }
out=$(mktemp -d "${TMPDIR:-/tmp}/brivane-image-bench.XXXXXX")
trap 'rm -rf "$out"' EXIT
export XDG_CONFIG_HOME="$out/config"

# Seven 10-minute parts of a tone sweep at 48 kHz, as a split rip leaves them.
# Made here, never committed.
for i in 0 1 2 3 4 5 6; do
  sox -n -r 48000 -b 16 -c 2 "$out/AudioOut$i.wav" synth 600 sine 200-2000 sine 300-3000 gain -6
done
run() {  # "wall-seconds cpu-seconds peak-kB"
  /usr/bin/time -o "$out/time.txt" -f '%e %U %S %M' "$@" >/dev/null 2>&1
  awk '{ printf "%.2f %.2f %d\n", $1, $2 + $3, $4 }' "$out/time.txt"
}

short=$(run "$cli" burn -q "$out/AudioOut0.wav" --image "$out/short.cue")
rm -f "$out/short.bin" "$out/short.cue"
read -r wall cpu peak <<<"$(run "$cli" burn -q "$out"/AudioOut?.wav --image "$out/disc.cue")"
[ -f "$out/disc.cue" ] || { echo "image.sh: no image was made"; exit 1; }
rm -f "$out/disc.bin"
sox_run=$(run sox "$out/AudioOut0.wav" -r 44100 "$out/sox.wav")
speed=$(echo "4200 / $wall" | bc -l)
printf 'image of 70 min at 48 kHz:  %6.2f s wall  %6.2f s cpu  %7d kB peak  %5.1fx real time\n' \
  "$wall" "$cpu" "$peak" "$speed"
printf 'image of 10 min (memory):   %s (wall, cpu, peak kB)\n' "$short"
printf 'sox, 10 min 48 to 44.1 kHz: %s (wall, cpu, peak kB)\n' "$sox_run"
status=0
if [ "$(echo "$speed < 40" | bc -l)" = 1 ]; then
  echo "image.sh: slower than 40x real time"
  status=1
fi
short_peak=${short##* }
if [ "$peak" -gt $((short_peak * 3 / 2 + 4096)) ]; then
  echo "image.sh: memory grows with the length ($short_peak kB for 10 min, $peak kB for 70)"
  status=1
fi
exit $status
