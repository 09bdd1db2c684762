#!/usr/bin/env bash
# Runs every benchmark: each bench/NAME/run.sh gets the build directory. A
# benchmark that fails does not stop the others; the round ends by naming
# the ones that failed, with exit status 1.
set -uo pipefail
build=$1
here=$(dirname "$(readlink -f "$0")")
failed=()
for script in "$here"/*/run.sh; do
  [[ -x $script ]] || continue
  name=$(basename "$(dirname "$script")")
  echo "== $name"
  "$script" "$build" || { echo "== $name failed (exit status $?)" >&2; failed+=("$name"); }
done
if ((${#failed[@]})); then
  echo "benchmarks failed: ${failed[*]}" >&2
  exit 1
fi
