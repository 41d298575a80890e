#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# The main job on the bundled sample movie.
set -euo pipefail
build=${1:-build}
cli="$build/bin/brivane-cli"
sample=samples/demo.mpg
echo "== brivane-cli info $sample"
"$cli" info "$sample"
