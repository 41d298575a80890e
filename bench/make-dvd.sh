#!/usr/bin/env bash
# Authors the long DVD movie into a DVD-Video folder for the DVD benchmarks
# (not committed), once per directory.
# SPDX-License-Identifier: GPL-2.0-or-later
#
# usage: bench/make-dvd.sh DIR
# Needs DIR/long-dvd.vob (bench/make-media.sh) and dvdauthor. Writes
# DIR/dvd/VIDEO_TS: one title of the whole movie, a chapter a minute, and
# prints its VIDEO_TS.IFO on stdout.
set -euo pipefail
DIR=${1:?usage: make-dvd.sh DIR}
HERE=$(cd "$(dirname "$0")" && pwd)
bash "$HERE/make-media.sh" "$DIR" >/dev/null
command -v dvdauthor >/dev/null || { echo "make-dvd: dvdauthor is missing" >&2; exit 1; }
if [ ! -s "$DIR/dvd/VIDEO_TS/VIDEO_TS.IFO" ]; then
    echo "make-dvd: authoring $DIR/dvd" >&2
    rm -rf "$DIR/dvd.part"
    VIDEO_FORMAT=PAL dvdauthor -o "$DIR/dvd.part" -t -c 0,1:00,2:00,3:00,4:00 "$DIR/long-dvd.vob" \
        >/dev/null 2>&1
    VIDEO_FORMAT=PAL dvdauthor -o "$DIR/dvd.part" -T >/dev/null 2>&1
    rm -rf "$DIR/dvd"
    mv "$DIR/dvd.part" "$DIR/dvd"
fi
echo "$DIR/dvd/VIDEO_TS/VIDEO_TS.IFO"
