#!/usr/bin/env bash
# Builds every fuzz target with clang into build/fuzz and runs each for SECONDS.
#   fuzz/run.sh SECONDS
set -euo pipefail
SECONDS_EACH=${1:-60}
cd "$(dirname "$(readlink -f "$0")")"
FUZZ_DIR=$PWD
BUILD=$(dirname "$FUZZ_DIR")/build/fuzz
TARGETS=(fuzz_receive_parser fuzz_template_engine fuzz_upload_trim fuzz_config_reader)

cmake -S "$FUZZ_DIR" -B "$BUILD" -G Ninja \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  "-DCMAKE_CXX_FLAGS=-fsanitize=fuzzer-no-link,address,undefined" >/dev/null
cmake --build "$BUILD" --target "${TARGETS[@]}"

status=0
for target in "${TARGETS[@]}"; do
  corpus=$BUILD/corpus/$target
  mkdir -p "$corpus"
  echo "== $target for ${SECONDS_EACH}s"
  "$BUILD/bin/$target" -max_total_time="$SECONDS_EACH" -max_len=4096 -print_final_stats=1 \
    -artifact_prefix="$BUILD/" "$corpus" "$FUZZ_DIR/corpus/$target" || status=1
done
exit $status
