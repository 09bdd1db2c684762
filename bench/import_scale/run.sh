#!/usr/bin/env bash
# Both imports of Ingestra at about 1, 10 and 100 MB: time and peak memory
# per MB of file.
#   bench/import_scale/run.sh BUILD_DIR [SIZE_MB ...]
set -euo pipefail
build=$(readlink -f "$1")
shift
here=$(dirname "$(readlink -f "$0")")
PROJECT_BIN=$build/bin exec python3 "$here/bench_import_scale.py" "$@"
