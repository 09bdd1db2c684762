#!/usr/bin/env bash
# A project export (-p) of a full four-device configuration beside 7z alone
# packing the same files, then how long each export holds the read lock.
#   bench/emittra/run.sh BUILD_DIR
set -euo pipefail
build=$(readlink -f "$1")
here=$(dirname "$(readlink -f "$0")")
PROJECT_BIN=$build/bin python3 "$here/bench_project.py"
PROJECT_BIN=$build/bin exec python3 "$here/lock_hold.py"
