#!/usr/bin/env bash
# Sheetmorph on a full signal list against the same run on an empty one.
#   bench/sheetmorph/run.sh BUILD_DIR
set -euo pipefail
build=$(readlink -f "$1")
here=$(dirname "$(readlink -f "$0")")
PROJECT_BIN=$build/bin exec python3 "$here/bench_sheetmorph.py"
