#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# The program with windows: start to a shown, idle main window (target
# 400 ms), and the window thread's longest stall over 20 s of DVD play
# (target 50 ms), on the painter path of the offscreen platform and, where
# xvfb-run is, under a virtual display: there Mesa draws in software, so the
# program takes the painter path, and a third run forces the GPU path to
# show what it costs on such a renderer.
set -uo pipefail
build=${1:-build-bench}
bench=$build/bench/brivane-window-bench
[ -x "$bench" ] || { echo "gui: $bench not built, skipped"; exit 0; }
media=${BRIVANE_BENCH_MEDIA:-$build/bench-media}
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
mkdir -p -m 700 "$home/config" "$home/runtime"
export XDG_CONFIG_HOME=$home/config XDG_RUNTIME_DIR=$home/runtime
program=$home/program
mkdir -p "$program"
ln -s "$(cd "$build/bin" && pwd)/Plugins" "$program/Plugins"
status=0
for run in 1 2 3; do
  QT_QPA_PLATFORM=offscreen "$bench" start "$program" || status=1
done
if [ -f "$media/long-dvd.vob" ]; then
  QT_QPA_PLATFORM=offscreen "$bench" play "$program" "$media/long-dvd.vob" 20 || status=1
  if command -v xvfb-run >/dev/null; then
    LIBGL_ALWAYS_SOFTWARE=1 QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1280x800x24" \
      "$bench" play "$program" "$media/long-dvd.vob" 20 || status=1
    BRIVANE_MOVIE_BOX=gl LIBGL_ALWAYS_SOFTWARE=1 QT_QPA_PLATFORM=xcb \
      xvfb-run -a -s "-screen 0 1280x800x24" \
      "$bench" play "$program" "$media/long-dvd.vob" 20 || status=1
  fi
else
  echo "gui: $media/long-dvd.vob missing (bench/make-media.sh makes it), play skipped"
fi
exit $status
