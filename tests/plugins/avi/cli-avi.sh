#!/bin/sh
# SPDX-License-Identifier: GPL-2.0-or-later
# brivane-cli avi end to end on the sample movie: a range in seconds becomes
# that many pictures and seconds of sound, read back by ffprobe and decoded by
# ffmpeg without a complaint; an existing file is only replaced with -y; the
# pictures and the sound of a range stay in step.
# Usage: cli-avi.sh CLI SOURCE-DIR WORK-DIR
set -eu
# Each failure says what failed and exits 1; "ok" at the end.
cli=$1 src=$2 work=$3
rm -rf "$work" && mkdir -p "$work"
movie=$src/samples/demo.mpg
fail() { echo "FAIL: $*"; exit 1; }

check() {  # file vcodec-tag
  frames=$(ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames,codec_tag_string -of csv=p=0 "$1")
  case "$frames" in "$2,"*) ;; *) fail "$1: video stream $frames, wanted $2" ;; esac
  n=${frames#*,}
  # 3 seconds at 25 pictures a second, within one picture.
  [ "$n" -ge 74 ] && [ "$n" -le 76 ] || fail "$1: $n pictures for 3 s"
  end=$(ffprobe -v error -select_streams a:0 -show_entries packet=pts_time,duration_time -of csv=p=0 "$1" | tail -1)
  awk -v e="$end" 'BEGIN { split(e, f, ","); d = f[1] + f[2]; exit !(d > 2.92 && d < 3.12) }' ||
    fail "$1: sound ends at $end, wanted 3 s"
  errors=$(ffmpeg -nostdin -v error -i "$1" -f null - 2>&1)
  [ -z "$errors" ] || fail "$1: ffmpeg says $errors"
}

"$cli" avi "$movie" --from 2 --to 5 --vcodec mpeg4 --vbitrate 800 --acodec libmp3lame --abitrate 128 \
  --out "$work/mpeg4.avi" || fail "mpeg4 run"
check "$work/mpeg4.avi" FMP4
"$cli" avi "$movie" --from 2 --to 5 --vcodec none --acodec pcm --out "$work/raw.avi" || fail "raw run"
check "$work/raw.avi" YV12

# An existing file stays without -y, and is replaced with it.
before=$(cksum < "$work/raw.avi")
if "$cli" avi "$movie" --from 2 --to 5 --vcodec none --acodec pcm --out "$work/raw.avi" 2>/dev/null; then
  fail "replaced an existing file without -y"
fi
[ "$(cksum < "$work/raw.avi")" = "$before" ] || fail "the existing file changed"
"$cli" avi "$movie" --from 2 --to 5 -y --acodec mp2 --abitrate 192 --out "$work/raw.avi" || fail "-y run"
check "$work/raw.avi" FMP4
[ ! -e "$work/raw.avi.part" ] || fail "left the .part file"

"$cli" avi --list-codecs | grep -q '^  mpeg4 ' || fail "--list-codecs does not name mpeg4"

# A codec by its own name, as ffmpeg takes it, picks its encoder; the
# encoder's name still works. Each row: --vcodec --acodec, then the video tag
# and the sound codec ffprobe must find.
while read -r vcodec acodec tag sound; do
  f="$work/names-$vcodec-$acodec.avi"
  "$cli" avi "$src/tests/fixtures/av-sync.mpg" --to 1 --vcodec "$vcodec" --acodec "$acodec" \
    --out "$f" 2>"$f.err" || fail "--vcodec $vcodec --acodec $acodec: $(cat "$f.err")"
  got="$(ffprobe -v error -select_streams v:0 -show_entries stream=codec_tag_string -of csv=p=0 "$f")"
  got="$got $(ffprobe -v error -select_streams a:0 -show_entries stream=codec_name -of csv=p=0 "$f")"
  [ "$got" = "$tag $sound" ] || fail "--vcodec $vcodec --acodec $acodec: $got, wanted $tag $sound"
done <<ROWS
h264 mp3 H264 mp3
msmpeg4v3 ac3 MP43 ac3
libx264 libmp3lame H264 mp3
ROWS
if "$cli" avi "$src/tests/fixtures/av-sync.mpg" --acodec aac --out "$work/aac.avi" 2>"$work/aac.err"; then
  fail "--acodec aac, which AVI files do not take, made a file"
fi
grep -q 'no audio format aac.*--list-codecs' "$work/aac.err" || fail "--acodec aac: $(cat "$work/aac.err")"

# Pictures and sound start together: a range that starts inside the movie
# begins with the first picture after From's byte, which the multiplexer
# sent well before its time, so the sound must start at that picture's time,
# not at From's. Each white picture of the fixture and its beep land within
# a picture of each other, and both streams start at the same time.
in_step() {  # file what
  python3 "$src/tests/plugins/avi/av_sync.py" "$1" > "$1.txt" ||
    fail "$2: white pictures and beeps do not pair up: $(cat "$1.txt")"
  awk -v what="$2" '
    $1 == "start" && ($2 - $3 > 0.0001 || $3 - $2 > 0.0001) { print what ": video starts at " $2 ", sound at " $3; bad = 1 }
    $1 == "flash" && ($2 - $4 >= 0.04 || $4 - $2 >= 0.04) { print what ": white picture at " $2 " s, its beep at " $4 " s"; bad = 1 }
    END { exit bad }' "$1.txt" || fail "pictures and sound apart"
  # Pictures and sound last as long, within a picture.
  pictures=$(ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames,r_frame_rate -of csv=p=0 "$1")
  end=$(ffprobe -v error -select_streams a:0 -show_entries packet=pts_time,duration_time -of csv=p=0 "$1" | tail -1)
  awk -v p="$pictures" -v e="$end" 'BEGIN { split(p, n, "[,/]"); split(e, f, ",");
    period = n[2] / n[1]; d = f[1] + f[2] - n[3] * period; exit !(d < period && d > -period) }' ||
    fail "$2: pictures ($pictures) and sound (ending at $end) differ in length"
}

# The sound of an AVI range is the sound a rip of that range has (lag within
# 1 ms). In a range that starts inside the movie, its first picture was sent
# well before its time; the pictures still start with the sound.
same_sound() {  # movie avi what rip-options...
  movie=$1 avi=$2 what=$3
  shift 3
  "$cli" rip "$movie" -q "$@" --out "$avi-rip" >/dev/null 2>&1 || fail "$what: rip"
  python3 "$src/tests/plugins/avi/sound_lag.py" "$avi-rip0.wav" "$avi" > "$avi.lag" ||
    fail "$what: no sound in common with the rip"
  awk '{ exit !($2 <= 1 && $2 >= -1) }' "$avi.lag" ||
    fail "$what: the AVI's sound against the rip's: $(cat "$avi.lag") (ms, s)"
}
"$cli" avi "$movie" --from 2 --to 5 --vcodec mpeg4 --acodec pcm --out "$work/range.avi" 2>/dev/null ||
  fail "range run"
same_sound "$movie" "$work/range.avi" "--from 2 --to 5" --from 2 --to 5

sync=$src/tests/fixtures/av-sync.mpg
for from in 0 1.5 2.3 3.1; do
  "$cli" avi "$sync" --from "$from" --vcodec mpeg4 --acodec pcm --out "$work/sync-$from.avi" \
    2>/dev/null || fail "sync run from $from"
  in_step "$work/sync-$from.avi" "--from $from"
  same_sound "$sync" "$work/sync-$from.avi" "--from $from" --from "$from"
done

# Soft-pulldown film, coded at 29.97 with repeated fields: each coded picture
# once, at 23.976 a second, in step with the sound and as long as it.
"$cli" avi "$src/tests/fixtures/film-av-sync.mpg" --vcodec mpeg4 --acodec pcm --out "$work/film.avi" \
  2>/dev/null || fail "film run"
rate=$(ffprobe -v error -select_streams v:0 -show_entries stream=r_frame_rate -of csv=p=0 "$work/film.avi")
[ "$rate" = 24000/1001 ] || fail "film.avi: $rate pictures a second, wanted 24000/1001"
in_step "$work/film.avi" "film"
echo ok
