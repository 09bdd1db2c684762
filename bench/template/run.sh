#!/usr/bin/env bash
# The template engine on a device-sized template: bench/template/run.sh BUILD_DIR
set -euo pipefail
exec "$(readlink -f "$1")/bin/template_bench"
