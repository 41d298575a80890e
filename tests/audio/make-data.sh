#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Makes the small elementary audio streams the frame decoder tests read, and
# ffmpeg's decodes of them as raw s16le references. Run from anywhere; the
# outputs are committed so that the tests never depend on the tool's version.
set -euo pipefail
cd "$(dirname "$0")/data"
ff() { ffmpeg -hide_banner -loglevel error -y "$@"; }
tone() { echo "sine=frequency=$1:sample_rate=$2:duration=0.25"; }

# Two loud tones, one per channel, so that a swapped or duplicated channel shows
# and one step of rounding stays far below the signal. AC-3 at rates high
# enough that little of the spectrum is left to the decoder's random dither,
# which liba52 and ffmpeg draw differently.
ff -f lavfi -i "$(tone 440 44100)" -f lavfi -i "$(tone 1250 44100)" \
   -filter_complex "[0][1]amerge=inputs=2,volume=5.5" -c:a mp2 -b:a 192k stereo-44k.mp2
ff -f lavfi -i "$(tone 523 32000)" -af volume=5.5 -c:a mp2 -b:a 64k mono-32k.mp2
ff -f lavfi -i "$(tone 440 44100)" -f lavfi -i "$(tone 1250 44100)" \
   -filter_complex "[0][1]amerge=inputs=2,volume=5.5" -c:a libmp3lame -b:a 128k -write_xing 0 -id3v2_version 0 stereo-44k.mp3
ff -f lavfi -i "$(tone 440 48000)" -f lavfi -i "$(tone 1250 48000)" \
   -filter_complex "[0][1]amerge=inputs=2,volume=5.5" -c:a ac3 -b:a 384k stereo-48k.ac3
# 5.1 with a different tone on each channel.
ff -f lavfi -i "$(tone 300 48000)" -f lavfi -i "$(tone 500 48000)" -f lavfi -i "$(tone 700 48000)" \
   -f lavfi -i "$(tone 60 48000)" -f lavfi -i "$(tone 900 48000)" -f lavfi -i "$(tone 1100 48000)" \
   -filter_complex "[0][1][2][3][4][5]join=inputs=6:channel_layout=5.1,volume=2.5" \
   -c:a ac3 -b:a 384k surround-48k.ac3
ff -f lavfi -i "$(tone 440 48000)" -af volume=5.5 -c:a ac3 -b:a 192k mono-48k.ac3

for f in stereo-44k.mp2 stereo-44k.mp3 stereo-48k.ac3; do
  ff -i "$f" -f s16le -acodec pcm_s16le "$f.s16"
done
ff -i mono-32k.mp2 -f s16le -acodec pcm_s16le mono-32k.mp2.s16
ff -i mono-48k.ac3 -f s16le -acodec pcm_s16le mono-48k.ac3.s16
# ffmpeg's own downmix; its matrix differs from liba52's, so tests compare levels.
ff -i surround-48k.ac3 -ac 2 -f s16le -acodec pcm_s16le surround-48k.ac3.s16
