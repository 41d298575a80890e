#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# The sound's outline of a long DVD .vob (brivane-cli waveform --json) beside
# the rip of the same movie to a pipe, in the same run: the outline reads the
# movie as the rip does, so it should take about the rip's time, at most 1.2
# times it. The runs alternate and the best of three counts.
set -euo pipefail
build=${1:-build-bench}
cli="$build/bin/brivane-cli"
[ -x "$cli" ] || { echo "waveform.sh: $cli not built"; exit 1; }
dir=${BRIVANE_BENCH_MEDIA:-$build/bench-media}
vob=$(bash bench/make-media.sh "$dir" | grep 'long-dvd.vob$')
out=$(mktemp -d "${TMPDIR:-/tmp}/brivane-waveform-bench.XXXXXX")
trap 'rm -rf "$out"' EXIT
export XDG_CONFIG_HOME="$out/config"

# One run: "wall-seconds cpu-seconds peak-kB".
run() {
  /usr/bin/time -o "$out/time.txt" -f '%e %U %S %M' "$@" >/dev/null 2>&1
  awk '{ printf "%.2f %.2f %d\n", $1, $2 + $3, $4 }' "$out/time.txt"
}
better() {  # keeps the run with less wall time
  if [ -z "$1" ] || [ "$(echo "${2%% *} < ${1%% *}" | bc -l)" = 1 ]; then echo "$2"; else echo "$1"; fi
}

cat "$vob" >/dev/null  # both read from the page cache
w="" r=""
for _ in 1 2 3; do
  w=$(better "$w" "$(run "$cli" waveform "$vob" --points 1200 --json -q)")
  r=$(better "$r" "$(run "$cli" rip "$vob" --out - -q)")
done
read -r ww wc wm <<<"$w"
read -r rw rc rm <<<"$r"
printf 'outline brivane waveform %6.2f s (cpu %6.2f s) %6d kB   rip to a pipe %6.2f s (cpu %6.2f s) %6d kB\n' \
  "$ww" "$wc" "$wm" "$rw" "$rc" "$rm"
printf '        time ratio waveform/rip: wall %.2f, cpu %.2f (target: at most 1.20)\n' \
  "$(echo "$ww / ($rw + 0.001)" | bc -l)" "$(echo "$wc / ($rc + 0.001)" | bc -l)"
