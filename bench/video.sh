#!/usr/bin/env bash
# Decoding a long 720x576 MPEG-2 stream to frames, beside ffmpeg -threads 1 and mpeg2dec in the same run.
# SPDX-License-Identifier: GPL-2.0-or-later
#
# usage: bench/video.sh BUILD_DIR [MEDIA_DIR]
# Times `brivane-cli frames` (decode, frames handed out in display order and
# written to /dev/null), `ffmpeg -threads 1 -i FILE -f null -` and
# `mpeg2dec -o null FILE` on the same elementary stream and on the same DVD
# program stream, best of five interleaved rounds, and prints frames per
# second and the ratios.
set -euo pipefail

build=${1:?usage: video.sh BUILD_DIR [MEDIA_DIR]}
media=${2:-$build/bench-media}
here=$(cd "$(dirname "$0")" && pwd)
cli=$build/bin/brivane-cli
bash "$here/make-media.sh" "$media" >/dev/null

# Seconds one run of a command takes.
time_once() {
    local t0 t1
    t0=$(date +%s.%N)
    "$@" >/dev/null 2>&1
    t1=$(date +%s.%N)
    echo "$t1 - $t0" | bc -l
}
min() { if [ -z "$1" ] || [ "$(echo "$2 < $1" | bc -l)" = 1 ]; then echo "$2"; else echo "$1"; fi; }

# Rounds take each program in turn, so that a burst of load on a shared
# machine falls on all three rather than on one; the best round counts.
rounds=5
for file in "$media/long-720x576.m2v" "$media/long-dvd.vob"; do
    frames=$("$cli" frames "$file" --out /dev/null 2>&1 | sed -n 's/.*: \([0-9]*\) frames of.*/\1/p')
    [ -n "$frames" ] || { echo "video.sh: brivane-cli frames failed on $file" >&2; exit 1; }
    ours= ff= m2d=
    for _ in $(seq "$rounds"); do
        ours=$(min "$ours" "$(time_once "$cli" frames "$file" --out /dev/null)")
        ff=$(min "$ff" "$(time_once ffmpeg -nostdin -v error -threads 1 -i "$file" -map 0:v:0 -f null -)")
        m2d=$(min "$m2d" "$(time_once mpeg2dec -o null "$file")")
    done
    printf '%s: %d frames\n' "$(basename "$file")" "$frames"
    printf '  brivane-cli frames   %6.2f s  %7.1f fps\n' "$ours" "$(echo "$frames / $ours" | bc -l)"
    printf '  ffmpeg -threads 1    %6.2f s  %7.1f fps   brivane/ffmpeg speed ratio %.2f\n' "$ff" \
        "$(echo "$frames / $ff" | bc -l)" "$(echo "$ff / $ours" | bc -l)"
    printf '  mpeg2dec             %6.2f s  %7.1f fps   brivane/mpeg2dec speed ratio %.2f\n' "$m2d" \
        "$(echo "$frames / $m2d" | bc -l)" "$(echo "$m2d / $ours" | bc -l)"
done
