#!/usr/bin/env bash
# Builds every fuzz target with clang into build/fuzz and runs each for SECONDS.
#   fuzz/run.sh SECONDS
set -euo pipefail
SECONDS_EACH=${1:-60}
cd "$(dirname "$(readlink -f "$0")")"
FUZZ_DIR=$PWD
BUILD=$(dirname "$FUZZ_DIR")/build/fuzz
TARGETS=(fuzz_receive_parser fuzz_template_engine fuzz_upload_trim fuzz_config_reader fuzz_workbook
         fuzz_device_merge fuzz_cell_checks)
# Inputs longer than the default where the smallest sound input is (a workbook
# file is at least a few sectors).
declare -A MAX_LEN=([fuzz_workbook]=16384 [fuzz_device_merge]=16384)
# Targets whose code writes messages of its own to the error stream.
declare -A QUIET=([fuzz_device_merge]=-close_fd_mask=2)

cmake -S "$FUZZ_DIR" -B "$BUILD" -G Ninja \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  "-DCMAKE_CXX_FLAGS=-fsanitize=fuzzer-no-link,address,undefined" >/dev/null
# Lineward is built too, for clang's check of its lock rule.
cmake --build "$BUILD" --target "${TARGETS[@]}" lineward_lib Lineward

# Leaks inside system libraries are theirs, not the targets'.
export LSAN_OPTIONS="suppressions=$FUZZ_DIR/lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"

status=0
for target in "${TARGETS[@]}"; do
  corpus=$BUILD/corpus/$target
  mkdir -p "$corpus"
  echo "== $target for ${SECONDS_EACH}s"
  "$BUILD/bin/$target" -max_total_time="$SECONDS_EACH" -max_len="${MAX_LEN[$target]:-4096}" ${QUIET[$target]:-} -print_final_stats=1 \
    -artifact_prefix="$BUILD/" "$corpus" "$FUZZ_DIR/corpus/$target" || status=1
done
exit $status
