#!/usr/bin/env bash
# Installs what a fresh Debian 12 machine lacks for Korvane, by purpose:
#   tools/install-deps.sh run       building and running it (make run, make build)
#   tools/install-deps.sh package   that, and making its packages (make package)
#   tools/install-deps.sh test      all of it, and the test and benchmark tools (make test)
# Without an argument it installs everything (test). With --dry-run it only
# says which Debian packages it would install.
# Idempotent: only missing Debian packages are installed, npm ci only when the
# lock file changed since the last install.
set -euo pipefail
cd "$(dirname "$0")/.."

purpose=test
dry_run=0
for arg in "$@"; do
  case $arg in
    run | package | test) purpose=$arg ;;
    --dry-run) dry_run=1 ;;
    *)
      echo "usage: tools/install-deps.sh [run|package|test] [--dry-run]" >&2
      exit 2
      ;;
  esac
done

# A Node.js the dependencies refuse fails far from its cause (a native module
# that will not load); say so before installing or building anything.
./tools/check-node.sh

# Building and running: the compiler and CMake, GTK and WebKitGTK, the
# libraries the shell links, Node.js for the page's build and the engine
# (python3: node-gyp compiles the engine's SQLite module during npm ci).
RUN_PACKAGES=(
  build-essential cmake pkg-config git
  libgtk-3-dev libwebkit2gtk-4.1-dev nlohmann-json3-dev libbrotli-dev
  libcurl4-openssl-dev libsodium-dev libarchive-dev
  python3 nodejs npm
)
# Making the Debian package and the signed archive (tools/package/package.sh).
PACKAGE_PACKAGES=(
  dpkg-dev fakeroot minisign librsvg2-bin
)
# Testing and benchmarking only: GoogleTest, the display server, WebDriver and
# window tools for the end-to-end run, the fuzzer's compiler, the package
# checks (lintian, desktop-file-validate, appstreamcli), screenshots, the
# emoji font the layout checks measure, openssl for the test update host, and
# the sync server's PostgreSQL and libraries (server/ is built by make test).
TEST_PACKAGES=(
  postgresql libpq-dev libcpp-httplib-dev
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  xvfb xauth xdotool x11-utils webkit2gtk-driver imagemagick clang libclang-rt-14-dev
  fonts-noto-color-emoji
  openssl lintian desktop-file-utils appstream
)
PACKAGES=("${RUN_PACKAGES[@]}")
[[ $purpose == package || $purpose == test ]] && PACKAGES+=("${PACKAGE_PACKAGES[@]}")
[[ $purpose == test ]] && PACKAGES+=("${TEST_PACKAGES[@]}")
missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
# A machine with its own Node.js (node on PATH) needs no Debian nodejs/npm.
if command -v node >/dev/null && command -v npm >/dev/null; then
  filtered=()
  for p in "${missing[@]}"; do [[ $p == nodejs || $p == npm ]] || filtered+=("$p"); done
  missing=("${filtered[@]+"${filtered[@]}"}")
fi
if ((dry_run)); then
  echo "[deps] would install: ${missing[*]+"${missing[*]}"}"
  exit 0
fi
if ((${#missing[@]})); then
  echo "[deps] installing: ${missing[*]}"
  SUDO=""; [[ $(id -u) -ne 0 ]] && SUDO="sudo"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${missing[@]}"
fi

npm_ci() {  # $1 = folder holding package-lock.json
  local dir=$1 stamp="$1/node_modules/.korvane-lock"
  if [[ ! -f $stamp ]] || ! cmp -s "$dir/package-lock.json" "$stamp"; then
    echo "[deps] npm ci in $dir"
    (cd "$dir" && npm ci --no-audit --no-fund)
    cp "$dir/package-lock.json" "$stamp"
  fi
}
npm_ci .
npm_ci sidecar
