#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Installs the Debian 12 packages that the build, the tests, the fixtures and
# the benchmarks need. Does nothing when all are present; never asks.
set -euo pipefail

packages=(
  # build
  cmake ninja-build pkg-config g++ make
  # brivane-cli: command line and JSON
  libcli11-dev nlohmann-json3-dev
  # PNG pictures the tools write
  zlib1g-dev
  # tests, benchmarks, fuzzing, the 32-bit layout check
  libgtest-dev libgmock-dev libbenchmark-dev clang libclang-rt-14-dev gcc-multilib g++-multilib
  # the formatting check
  clang-format-14
  # audio: MPEG audio frames, AC-3, MP3 encoding, sound output
  libmpg123-dev liba52-0.7.4-dev libmp3lame-dev libasound2-dev
  # Video CD tracks read from the drive
  libcdio-dev libiso9660-dev
  # DVD titles through their IFO files
  libdvdread-dev
  # GUI, updater, CD burning, AVI compression, shut-down
  qt6-base-dev qt6-svg-dev libqt6opengl6-dev libgl-dev libgl1-mesa-dri xauth libcurl4-openssl-dev libssl-dev openssl libburn-dev libsoxr-dev libavcodec-dev libavformat-dev
  libavutil-dev libswscale-dev libsystemd-dev xdg-utils xvfb
  # peer tools: fixtures and comparisons
  ffmpeg sox mpg123 mjpegtools mpeg2dec python3 mediainfo dvdauthor
  # readers of the CD images the burner writes
  cdrdao bchunk
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo=""
if [ "$(id -u)" != 0 ]; then sudo="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
