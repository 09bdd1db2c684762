#!/usr/bin/env bash
# Datagate through lighttpd against a static file: bench/datagate/run.sh BUILD_DIR [--seconds S]
set -euo pipefail
build=$(readlink -f "$1")
shift
PROJECT_BIN=$build/bin exec python3 "$(dirname "$(readlink -f "$0")")/bench.py" "$@"
