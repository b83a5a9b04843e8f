#!/usr/bin/env bash
# Runs every test of every layer against an existing build (make test builds first):
# C++ suites (ctest), UI (vitest), engine (node --test), the sync server, the media fuzz run,
# the end-to-end tests and the package checks under one Xvfb. Every layer runs even when an earlier one
# failed; the exit status says whether all passed.
#   tools/test-all.sh [build-dir]
set -uo pipefail
cd "$(dirname "$0")/.."
BUILD=${1:-build}
export KORVANE_BUILD_DIR=$PWD/$BUILD
source tools/xvfb.sh

failed=()
step() {
  local name=$1
  shift
  echo
  echo "=== $name"
  local started=$SECONDS
  if "$@"; then
    echo "=== $name: passed ($((SECONDS - started)) s)"
  else
    echo "=== $name: FAILED ($((SECONDS - started)) s)"
    failed+=("$name")
  fi
}

step "C++ unit tests (ctest)" ctest --test-dir "$BUILD" --output-on-failure -j2 --timeout 300
step "UI tests (vitest)" npm run --silent test:ui
if [[ -d sidecar/test ]]; then
  step "engine tests (node --test)" node --test sidecar/test/
fi
step "tool tests (node --test)" node --test tests/tools/
# The sync server against PostgreSQL clusters of its own (make server builds it).
step "sync server tests (node --test)" node --test --test-concurrency=1 tests/server/
if command -v clang++ >/dev/null; then
  step "media scheme fuzzing (60 s)" tools/fuzz-media.sh 60
fi
korvane_start_xvfb || failed+=("Xvfb")
shopt -s nullglob
e2e=(tests/e2e/*.e2e.mjs)
if ((${#e2e[@]})); then
  step "end-to-end tests (WebKitWebDriver)" node --test --test-concurrency=1 "${e2e[@]}"
fi
# Builds the packages with a test key, checks them with lintian, starts the
# Debian tree and updates an installed archive in place.
step "package checks" node --test --test-concurrency=1 tests/package/

echo
if ((${#failed[@]})); then
  echo "FAILED: ${failed[*]}"
  exit 1
fi
echo "all tests passed"
