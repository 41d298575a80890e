#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Installs the build into a fresh prefix and runs the installed programs
# from its bin/:  install-check.sh BUILD_DIR PREFIX
set -euo pipefail
build=$1
prefix=$2
rm -rf "$prefix"
cmake --install "$build" --prefix "$prefix" >/dev/null

fail() { echo "FAIL: $*" >&2; exit 1; }
lib="$prefix/lib/brivane"
[ -x "$prefix/bin/brivane" ] || fail "no $prefix/bin/brivane"
[ -x "$prefix/bin/brivane-cli" ] || fail "no $prefix/bin/brivane-cli"
[ ! -e "$prefix/bin/Brivane" ] || fail "bin/Brivane kept the build folder's name"
[ ! -e "$prefix/bin/update" ] || fail "a bare update landed in bin/"
[ -x "$lib/update" ] || fail "no $lib/update"
ls "$lib"/Plugins/*.mism.plugin >/dev/null 2>&1 || fail "no input module in $lib/Plugins"
ls "$lib"/Plugins/*.idct.plugin >/dev/null 2>&1 || fail "no iDCT module in $lib/Plugins"
[ -f "$prefix/share/applications/brivane.desktop" ] || fail "no desktop file"
for size in 16 32 48 128; do
  [ -f "$prefix/share/icons/hicolor/${size}x${size}/apps/brivane.png" ] || fail "no ${size}px icon"
done
[ -f "$prefix/share/icons/hicolor/scalable/apps/brivane.svg" ] || fail "no scalable icon"
grep -q '^MimeType=.*video/mpeg' "$prefix/share/applications/brivane.desktop" || fail "no MIME types"
[ -f "$prefix/share/doc/brivane/guide/index.html" ] || fail "no user's guide"

# Settings and outputs of this run go to a home of its own: an installed
# program writes nothing beside itself, even as root.
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
export HOME=$home XDG_CONFIG_HOME=$home/config XDG_DATA_HOME=$home/data
before=$(find "$prefix" | sort)
out=$("$prefix/bin/brivane" --version) || fail "brivane --version failed"
[[ $out == Brivane* ]] || fail "brivane --version said: $out"
out=$("$prefix/bin/brivane-cli" --version) || fail "brivane-cli --version failed"
[[ $out == brivane-cli* ]] || fail "brivane-cli --version said: $out"
# The installed command line finds its modules in lib/brivane.
"$prefix/bin/brivane-cli" info "$(dirname "$0")/../fixtures/mpeg2-ps.mpg" >/dev/null ||
  fail "the installed brivane-cli cannot open a movie"
[ "$(find "$prefix" | sort)" == "$before" ] || fail "the programs wrote into $prefix"
rm -rf "$prefix"
