#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Makes the small sound files the burner's decoding tests read: WAV files in
# the sample formats users bring, written by sox, and MP3s written by ffmpeg's
# LAME, with ffmpeg's own 44.1 kHz 16-bit stereo decodes of the WAVs as
# references. Run from anywhere; the outputs are committed so that the tests
# never depend on the tools' versions.
set -euo pipefail
cd "$(dirname "$0")/data"
ff() { ffmpeg -hide_banner -loglevel error -y "$@"; }
# Two tones, one per channel, loud enough that a wrong sample size shows.
stereo() { sox -n -r "$1" "${@:2}" synth 0.25 sine 440 sine 1250 gain -3; }
mono() { sox -n -r "$1" "${@:2}" synth 0.25 sine 523 gain -3; }

mono 44100 -e unsigned-integer -b 8 -c 1 u8-mono-44k.wav
mono 44100 -e signed-integer -b 16 -c 1 s16-mono-44k.wav
stereo 44100 -e signed-integer -b 24 -c 2 s24-stereo-44k.wav
stereo 44100 -e signed-integer -b 32 -c 2 s32-stereo-44k.wav
stereo 44100 -e floating-point -b 32 -c 2 f32-stereo-44k.wav
# sox writes 24 and 32 bits as WAVE_FORMAT_EXTENSIBLE.
# Mono goes to both channels at full level, as a CD player plays it; ffmpeg's
# own -ac 2 would lower it.
for f in u8-mono-44k s16-mono-44k; do
  ff -i "$f.wav" -af "pan=stereo|c0=c0|c1=c0" -f s16le -acodec pcm_s16le "$f.s16"
done
for f in s24-stereo-44k s32-stereo-44k f32-stereo-44k; do
  ff -i "$f.wav" -f s16le -acodec pcm_s16le "$f.s16"
done

ff -f lavfi -i "sine=frequency=523:sample_rate=48000:duration=0.5" -c:a libmp3lame -b:a 64k \
   -ac 1 mono-48k.mp3
ff -f lavfi -i "sine=frequency=440:sample_rate=44100:duration=0.5" -f lavfi \
   -i "sine=frequency=1250:sample_rate=44100:duration=0.5" -filter_complex "[0][1]amerge=inputs=2" \
   -c:a libmp3lame -b:a 128k stereo-44k.mp3
