#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Every core on a rip: ten minutes of 5.1 AC-3 on a DVD ripped to WAV by
# brivane-cli on one thread per core (its default) beside ffmpeg's downmix to
# stereo in the same run, and beside brivane-cli --threads 1, whose file must
# be the same bytes. Wall-clock and CPU time and peak memory; the runs
# alternate and the best of three counts, so a busy machine slows all alike.
set -euo pipefail
build=${1:-build-bench}
cli="$build/bin/brivane-cli"
[ -x "$cli" ] || { echo "rip-threads.sh: $cli not built"; exit 1; }
dir=${BRIVANE_BENCH_MEDIA:-$build/bench-media}
out=$(mktemp -d "${TMPDIR:-/tmp}/brivane-rip-threads.XXXXXX")
trap 'rm -rf "$out"' EXIT
export XDG_CONFIG_HOME="$out/config"  # our stored settings stay out of the user's

vob="$dir/long-dvd-51.vob"
if [ ! -s "$vob" ]; then
  echo "rip-threads.sh: encoding $vob (10 minutes, AC-3 5.1)" >&2
  mkdir -p "$dir"
  ffmpeg -hide_banner -nostdin -loglevel error -y \
    -f lavfi -i "testsrc2=size=720x576:rate=25:duration=600" \
    -f lavfi -i "aevalsrc=0.5*sin(2*PI*440*t)|0.4*sin(2*PI*660*t)|0.3*sin(2*PI*550*t)|0.2*sin(2*PI*60*t)|0.3*sin(2*PI*330*t)|0.3*sin(2*PI*880*t):s=48000:d=600:c=5.1" \
    -map 0:v -map 1:a -target pal-dvd -b:v 2000k -g 12 -bf 2 -aspect 4:3 -motion_est zero \
    -threads 0 -c:a ac3 -b:a 448k -ac 6 "$vob.part.vob"
  mv "$vob.part.vob" "$vob"
fi

# One run: "wall-seconds cpu-seconds peak-kB".
run() {
  /usr/bin/time -o "$out/time.txt" -f '%e %U %S %M' "$@" >/dev/null 2>&1
  awk '{ printf "%.2f %.2f %d\n", $1, $2 + $3, $4 }' "$out/time.txt"
}
better() {  # keeps the run with less wall time
  if [ -z "$1" ] || [ "$(echo "${2%% *} < ${1%% *}" | bc -l)" = 1 ]; then echo "$2"; else echo "$1"; fi
}

cat "$vob" >/dev/null  # all read from the page cache
cores=$(nproc)
many="" one="" peer=""
for _ in 1 2 3; do
  many=$(better "$many" "$(run "$cli" rip "$vob" -y --format wav --out "$out/many")")
  one=$(better "$one" "$(run "$cli" rip "$vob" -y --format wav --threads 1 --out "$out/one")")
  peer=$(better "$peer" "$(run ffmpeg -nostdin -v quiet -y -i "$vob" -vn -ac 2 -acodec pcm_s16le \
    "$out/peer.wav")")
done
same=identical
cmp -s "$out/many0.wav" "$out/one0.wav" || same=DIFFERENT
read -r mw mc mm <<<"$many"
read -r ow oc om <<<"$one"
read -r pw pc pm <<<"$peer"
printf 'WAV 5.1  brivane %d threads %6.2f s (cpu %6.2f s) %6d kB\n' "$cores" "$mw" "$mc" "$mm"
printf '         brivane 1 thread   %6.2f s (cpu %6.2f s) %6d kB\n' "$ow" "$oc" "$om"
printf '         ffmpeg             %6.2f s (cpu %6.2f s) %6d kB\n' "$pw" "$pc" "$pm"
printf '     time of %d threads: %.2fx ffmpeg'"'"'s (target: at most 0.60 on 2 cores), %.2fx one thread'"'"'s\n' \
  "$cores" "$(echo "$mw / ($pw + 0.001)" | bc -l)" "$(echo "$mw / ($ow + 0.001)" | bc -l)"
printf '     files of %d threads and of one: %s (target: identical); peak memory under 20 MB\n' \
  "$cores" "$same"
