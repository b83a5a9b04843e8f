#!/usr/bin/env bash
# Fuzzes the media schemes' decoding and containment check with libFuzzer for a
# bounded time (default 60 s). Fails when any input gets a file from outside
# the media folder served.
#   tools/fuzz-media.sh [seconds]
set -euo pipefail
cd "$(dirname "$0")/.."
SECONDS_TO_RUN=${1:-60}
OUT=${KORVANE_BUILD_DIR:-build}/fuzz
SRC=tests/cpp/shell/fuzz
mkdir -p "$OUT/corpus"
clang++ -std=c++20 -O1 -g -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
  -I. shell/media.cpp shell/byte_range.cpp shell/app_dir.cpp shell/platform/utf8.cpp "$SRC/media_fuzz.cpp" -o "$OUT/media_fuzz"
cp -n "$SRC"/corpus/* "$OUT/corpus/" 2>/dev/null || true
log="$OUT/media_fuzz.log"
if "$OUT/media_fuzz" "$OUT/corpus" -dict="$SRC/media.dict" -max_total_time="$SECONDS_TO_RUN" \
  -max_len=256 -print_final_stats=1 -artifact_prefix="$OUT/" >"$log" 2>&1; then
  runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' || echo "?")
  echo "media fuzzing: $runs inputs in ${SECONDS_TO_RUN} s, nothing outside the media folder was served"
else
  tail -n 40 "$log"
  echo "media fuzzing FAILED: see $log (reproducer saved by libFuzzer as crash-*)"
  exit 1
fi
