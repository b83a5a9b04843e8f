#!/usr/bin/env bash
# Installs what a fresh Debian 12 machine lacks to build, run and test Korvane.
# Idempotent: only missing Debian packages are installed, npm ci only when the
# lock file changed since the last install.
set -euo pipefail
cd "$(dirname "$0")/.."

# A Node.js the dependencies refuse fails far from its cause (a native module
# that will not load); say so before installing or building anything.
./tools/check-node.sh

PACKAGES=(
  build-essential cmake pkg-config git
  libgtk-3-dev libwebkit2gtk-4.1-dev nlohmann-json3-dev libbrotli-dev
  libcurl4-openssl-dev libsodium-dev libarchive-dev
  postgresql libpq-dev libcpp-httplib-dev
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  xvfb xauth xdotool x11-utils webkit2gtk-driver imagemagick clang libclang-rt-14-dev
  fonts-noto-color-emoji
  minisign openssl python3 dpkg-dev fakeroot lintian librsvg2-bin desktop-file-utils appstream
  nodejs npm
)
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
