#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Makes the Debian package from the build, unpacks it into a scratch root
# (dpkg -x, nothing installed on this machine) and runs the programs from
# there:  package-check.sh BUILD_DIR SCRATCH_DIR
set -euo pipefail
build=$1
scratch=$2
fixtures="$(cd "$(dirname "$0")/../fixtures" && pwd)"
rm -rf "$scratch"
mkdir -p "$scratch"
trap 'rm -rf "$scratch"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
for tool in dpkg-shlibdeps file; do
  command -v $tool >/dev/null || { echo "SKIP: no $tool (make package installs it)"; exit 77; }
done

cpack -G DEB --config "$build/CPackConfig.cmake" -B "$scratch/out" >/dev/null
debs=("$scratch"/out/brivane_*_*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "not one package: ${debs[*]}"
deb=${debs[0]}
# The dependencies were read from the binaries.
depends=$(dpkg-deb -f "$deb" Depends)
for lib in libc6 liba52-0.7.4 libmpg123-0 libqt6widgets6; do
  [[ $depends == *"$lib "* || $depends == *"$lib," || $depends == *"$lib" ]] ||
    fail "Depends lacks $lib: $depends"
done

root=$scratch/root
dpkg-deb -x "$deb" "$root"
usr=$root/usr
for f in bin/brivane bin/brivane-cli lib/brivane/update; do
  [ -x "$usr/$f" ] || fail "no program /usr/$f"
done
for f in share/man/man1/brivane.1.gz share/man/man1/brivane-cli.1.gz \
  share/bash-completion/completions/brivane-cli share/doc/brivane/copyright \
  share/doc/brivane/changelog.gz share/applications/brivane.desktop \
  share/icons/hicolor/48x48/apps/brivane.png; do
  [ -f "$usr/$f" ] || fail "no /usr/$f"
done
# The user's guide, where Help looks for it from /usr/bin, once the sources have one.
if [ -d "$(dirname "$0")/../../doc/guide" ]; then
  [ -f "$usr/share/doc/brivane/guide/index.html" ] || fail "no user's guide in /usr/share/doc/brivane/guide"
fi
ls "$usr"/lib/brivane/Plugins/*.mism.plugin >/dev/null 2>&1 || fail "no input module"
ls "$usr"/lib/brivane/Plugins/*.idct.plugin >/dev/null 2>&1 || fail "no iDCT module"
ls "$usr"/share/metainfo/*.metainfo.xml >/dev/null 2>&1 || fail "no AppStream data"
# Every command of --help is in the man page.
man=$(zcat "$usr/share/man/man1/brivane-cli.1.gz")
for command in $("$usr/bin/brivane-cli" --help | sed -n '/^Subcommands:/,/^$/p' | awk 'NR > 1 && NF {print $1}'); do
  grep -q "^\.SS \"brivane\\\\-cli $command " <<<"$man" || fail "the man page lacks the command $command"
done
bash -n "$usr/share/bash-completion/completions/brivane-cli" || fail "the completion is no bash"

# A home of its own: the programs write nothing under the root.
home=$scratch/home
mkdir -p "$home"
export HOME=$home XDG_CONFIG_HOME=$home/config XDG_DATA_HOME=$home/data QT_QPA_PLATFORM=offscreen
before=$(find "$root" | sort)
out=$("$usr/bin/brivane-cli" --version) || fail "brivane-cli --version failed"
[[ $out == "brivane-cli "* ]] || fail "brivane-cli --version said: $out"
# The program with windows finds the burner library in lib/brivane.
out=$("$usr/bin/brivane" --version) || fail "brivane --version failed"
[[ $out == "Brivane "* ]] || fail "brivane --version said: $out"
"$usr/bin/brivane-cli" info "$fixtures/mpeg2-ps.mpg" | grep -q "^Module: .*MISM" ||
  fail "the unpacked brivane-cli cannot read a movie"
[ "$(find "$root" | sort)" == "$before" ] || fail "the programs wrote under the package's root"
