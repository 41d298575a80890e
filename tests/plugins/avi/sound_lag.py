#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-2.0-or-later
# sound_lag.py REFERENCE FILE: how much later in the movie FILE's sound starts
# than REFERENCE's, in milliseconds, by cross-correlation of the two as
# ffmpeg decodes them (first sound stream, mono, 48 kHz). Prints the lag and
# the length of each in seconds: "lag MS ref S file S". Exit 1 when the two
# have no sound in common within half a second of each other.
import array
import subprocess
import sys

RATE = 48000
BLOCK = 48  # 1 ms
SEARCH_MS = 500


def pcm(path):
    out = subprocess.run(["ffmpeg", "-v", "error", "-nostdin", "-i", path, "-map", "0:a:0", "-ac",
                          "1", "-ar", str(RATE), "-f", "s16le", "-"],
                         capture_output=True, check=True).stdout
    a = array.array("h")
    a.frombytes(out)
    return a


def envelope(x):
    return [sum(abs(v) for v in x[i:i + BLOCK]) for i in range(0, len(x) - BLOCK + 1, BLOCK)]


def best(lags, score):
    scored = [(score(lag), lag) for lag in lags]
    scored = [s for s in scored if s[0] is not None]
    return min(scored)[1] if scored else None


ref, got = pcm(sys.argv[1]), pcm(sys.argv[2])
er, eg = envelope(ref), envelope(got)


def coarse(lag):
    # got[i] against ref[i + lag], in blocks: one minus their correlation
    # where they overlap.
    lo, hi = max(0, -lag), min(len(eg), len(er) - lag)
    if hi - lo < 100:
        return None
    a, b = eg[lo:hi], er[lo + lag:hi + lag]
    ma, mb = sum(a) / len(a), sum(b) / len(b)
    sab = sum((x - ma) * (y - mb) for x, y in zip(a, b))
    saa = sum((x - ma) ** 2 for x in a)
    sbb = sum((y - mb) ** 2 for y in b)
    return 1 - sab / (saa * sbb) ** 0.5 if saa and sbb else None


lag_blocks = best(range(-SEARCH_MS, SEARCH_MS + 1), coarse)
if lag_blocks is None:
    print("no sound in common")
    sys.exit(1)

# Sample by sample around it, over the loudest fifth of a second of FILE.
window = RATE // 5
loudest = max(range(0, max(1, len(eg) - window // BLOCK)),
              key=lambda i: sum(eg[i:i + window // BLOCK]))
start = loudest * BLOCK


def fine(lag):
    if start + lag < 0 or start + lag + window > len(ref) or start + window > len(got):
        return None
    return sum(abs(got[start + i] - ref[start + lag + i]) for i in range(0, window))


lag = best(range(lag_blocks * BLOCK - 2 * BLOCK, lag_blocks * BLOCK + 2 * BLOCK + 1), fine)
if lag is None:
    lag = lag_blocks * BLOCK
print("lag %.3f ref %.6f file %.6f" % (lag * 1000 / RATE, len(ref) / RATE, len(got) / RATE))
