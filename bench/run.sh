#!/usr/bin/env bash
# Runs every benchmark: each bench/NAME/run.sh gets the build directory.
set -euo pipefail
build=$1
here=$(dirname "$(readlink -f "$0")")
for script in "$here"/*/run.sh; do
  [[ -x $script ]] || continue
  echo "== $(basename "$(dirname "$script")")"
  "$script" "$build"
done
