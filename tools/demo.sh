#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# The main job on the bundled sample movie: its streams, then its sound ripped
# to WAV and to MP3 files in a fresh folder.
set -euo pipefail
build=${1:-build}
cli="$build/bin/brivane-cli"
sample=samples/demo.mpg
out=$(mktemp -d "${TMPDIR:-/tmp}/brivane-demo.XXXXXX")

echo "== brivane-cli info $sample"
"$cli" info "$sample"
echo
echo "== brivane-cli rip $sample --format wav --out $out/demo"
"$cli" rip "$sample" --format wav --out "$out/demo"
echo
echo "== brivane-cli rip $sample --format mp3 --out $out/demo"
"$cli" rip "$sample" --format mp3 --out "$out/demo"
echo
echo "== files in $out"
ls -l "$out"
if command -v ffprobe >/dev/null; then
  for f in "$out"/*; do
    printf '%s: ' "$(basename "$f")"
    ffprobe -v error -show_entries stream=codec_name,sample_rate,channels:format=duration \
      -of compact=p=0:nk=0 "$f" | tr '\n' ' '
    echo
  done
fi
