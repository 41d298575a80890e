#!/usr/bin/env bash
# Generates the long media the benchmarks read (not committed), once per directory.
# SPDX-License-Identifier: GPL-2.0-or-later
#
# usage: bench/make-media.sh DIR [SECONDS]
# Writes into DIR, skipping files that already exist:
#   long-dvd.vob   DVD-style MPEG-2 720x576 25 fps 2 Mbit/s, AC-3 stereo 48 kHz
#                  192 kbit/s as private stream 1 sub-stream 0x80 (5 minutes)
#   long-vcd.dat   Video CD track: MPEG-1 352x288 + MP2 44.1 kHz stereo
#                  224 kbit/s, in RIFF "CDXA" 2352-byte sectors (5 minutes)
#   long-720x576.m2v  the MPEG-2 video of long-dvd.vob as an elementary stream
# Prints the paths, one a line, on stdout. SECONDS (default 300) shortens the
# media for a quick run; files are named the same, so use another DIR.
set -euo pipefail

DIR=${1:?usage: make-media.sh DIR [SECONDS]}
SECONDS_LONG=${2:-300}
HERE=$(cd "$(dirname "$0")" && pwd)
PACKER=$HERE/../tests/fixtures/cdxa_pack.py
mkdir -p "$DIR"

ff() { ffmpeg -hide_banner -nostdin -loglevel error -y "$@"; }
# Fast encodes: no motion search, the cheap test pattern; the decoder still
# sees I, P and B pictures with motion vectors (zero ones).
FAST=(-motion_est zero -threads 0)

note() { echo "make-media: $*" >&2; }

# Writes through a temporary name so that an interrupted run leaves no
# half-written file that a later run would take as done.
if [ ! -s "$DIR/long-dvd.vob" ]; then
    note "encoding long-dvd.vob (${SECONDS_LONG} s)"
    ff -f lavfi -i "testsrc2=size=720x576:rate=25:duration=$SECONDS_LONG" \
       -f lavfi -i "aevalsrc=0.5*sin(2*PI*440*t)|0.4*sin(2*PI*660*t):s=48000:d=$SECONDS_LONG:c=stereo" \
       -map 0:v -map 1:a -target pal-dvd -b:v 2000k -g 12 -bf 2 -aspect 4:3 "${FAST[@]}" \
       -c:a ac3 -b:a 192k "$DIR/long-dvd.vob.part.vob"
    mv "$DIR/long-dvd.vob.part.vob" "$DIR/long-dvd.vob"
fi

if [ ! -s "$DIR/long-720x576.m2v" ]; then
    note "extracting long-720x576.m2v"
    ff -i "$DIR/long-dvd.vob" -map 0:v:0 -c copy -f mpeg2video "$DIR/long-720x576.m2v.part"
    mv "$DIR/long-720x576.m2v.part" "$DIR/long-720x576.m2v"
fi

if [ ! -s "$DIR/long-vcd.dat" ]; then
    note "encoding long-vcd.dat (${SECONDS_LONG} s)"
    ff -f lavfi -i "testsrc=size=352x288:rate=25:duration=$SECONDS_LONG" \
       -f lavfi -i "aevalsrc=0.5*sin(2*PI*440*t)|0.4*sin(2*PI*660*t):s=44100:d=$SECONDS_LONG:c=stereo" \
       -target pal-vcd -bf 2 "${FAST[@]}" "$DIR/long-vcd.mpg.part.mpg"
    python3 "$PACKER" "$DIR/long-vcd.mpg.part.mpg" "$DIR/long-vcd.dat.part"
    rm -f "$DIR/long-vcd.mpg.part.mpg"
    mv "$DIR/long-vcd.dat.part" "$DIR/long-vcd.dat"
fi

for f in long-dvd.vob long-vcd.dat long-720x576.m2v; do
    echo "$DIR/$f"
done
