#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-2.0-or-later
# av_sync.py FILE: where the white pictures and the beeps of a file made from
# tests/fixtures/av-sync.mpg land, as ffprobe and ffmpeg read the file.
# Prints one line "start V A" (the streams' start_time) and one line per
# white picture "flash T beep T" in seconds; exit 1 when the counts differ.
import array
import subprocess
import sys

path = sys.argv[1]


def run(*args):
    return subprocess.run(args, capture_output=True, check=True).stdout


def start_time(stream):
    out = run("ffprobe", "-v", "error", "-select_streams", stream, "-show_entries",
              "stream=start_time", "-of", "csv=p=0", path).decode().strip().split(",")[0]
    return float(out) if out not in ("", "N/A") else 0.0


video_start, audio_start = start_time("v:0"), start_time("a:0")
rate = run("ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
           "stream=r_frame_rate", "-of", "csv=p=0", path).decode().strip().split("/")
period = float(rate[1]) / float(rate[0]) if len(rate) == 2 else 1 / float(rate[0])

# Pictures scaled to 8x8 grey: white ones average far above the black ones.
grey = run("ffmpeg", "-v", "error", "-nostdin", "-i", path, "-map", "0:v:0", "-vf",
           "scale=8:8,format=gray", "-f", "rawvideo", "-")
bright = [sum(grey[i:i + 64]) / 64 > 128 for i in range(0, len(grey), 64)]
flashes = [video_start + i * period for i, b in enumerate(bright)
           if b and (i == 0 or not bright[i - 1])]

pcm = array.array("h")
pcm.frombytes(run("ffmpeg", "-v", "error", "-nostdin", "-i", path, "-map", "0:a:0", "-ac", "1",
                  "-ar", "48000", "-f", "s16le", "-"))
beeps, last = [], -48000
for i, x in enumerate(pcm):
    if abs(x) > 4000:
        if i - last > 4800:
            beeps.append(audio_start + i / 48000)
        last = i

print("start %.6f %.6f" % (video_start, audio_start))
for f, b in zip(flashes, beeps):
    print("flash %.6f beep %.6f" % (f, b))
sys.exit(0 if flashes and len(flashes) == len(beeps) else 1)
