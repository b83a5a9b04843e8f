#!/usr/bin/env bash
# Runs every benchmark against an existing build: the C++ executables
# build/bench/bench_* and every bench/**/*.bench.mjs|cjs with node, under one
# Xvfb. Each prints its figures or ratios on its last line.
#   tools/bench-all.sh [build-dir]
set -uo pipefail
cd "$(dirname "$0")/.."
BUILD=${1:-build}
export KORVANE_BUILD_DIR=$PWD/$BUILD
source tools/xvfb.sh
korvane_start_xvfb || exit 1

failed=()
run() {
  echo
  echo "=== $*"
  "$@" || failed+=("$*")
}
shopt -s nullglob
for exe in "$BUILD"/bench/bench_*; do
  [[ -x $exe && -f $exe ]] && run "$exe"
done
while IFS= read -r script; do
  run node "$script"
done < <(find bench -type f \( -name '*.bench.mjs' -o -name '*.bench.cjs' \) | sort)

if ((${#failed[@]})); then
  echo
  echo "FAILED: ${failed[*]}"
  exit 1
fi
