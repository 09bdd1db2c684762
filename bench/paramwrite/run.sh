#!/usr/bin/env bash
# A four-station parameter write in the 1106-byte form over a pseudo-terminal.
#   bench/paramwrite/run.sh BUILD_DIR
set -euo pipefail
build=$(readlink -f "$1")
here=$(dirname "$(readlink -f "$0")")
PROJECT_BIN=$build/bin exec python3 "$here/bench_paramwrite.py"
