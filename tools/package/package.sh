#!/usr/bin/env bash
# Makes the installable forms of Korvane from a build, into <build>/dist/:
#   korvane_<v>_amd64.deb                  the Debian package (/usr/lib/korvane, /usr/bin/korvane)
#   Korvane-<v>-linux-x86_64.tar.gz        the user-local archive with install.sh and uninstall.sh (updates itself)
#   Korvane-<v>-linux-x86_64.tar.gz.minisig  its minisign signature
#   latest.json                            the update manifest naming that archive
# The archive is signed with the minisign secret key file named by
# KORVANE_SIGNING_KEY; without it, with a throwaway key generated here, which
# only local checks can use (installations trust the compiled-in release key).
#
#   tools/package/package.sh [build-dir]
# Environment: KORVANE_SIGNING_KEY, KORVANE_UPDATE_BASE_URL (where the archive
# will be served; default the update host), KORVANE_PACKAGE_VERSION (default
# the project's version), KORVANE_PACKAGE_DIST (output folder instead of
# <build>/dist), KORVANE_PACKAGE_ONLY=archive (no Debian package),
# KORVANE_PACKAGE_FAST=1 (quicker, larger compression; for tests).
set -euo pipefail
cd "$(dirname "$0")/../.."
HERE=tools/package
BUILD=${1:-build}
VERSION=${KORVANE_PACKAGE_VERSION:-$(sed -n 's/^project(korvane VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)}
BASE_URL=${KORVANE_UPDATE_BASE_URL:-https://updates.korvane.app}
TARGET=linux-x86_64
NAME=Korvane-$VERSION-$TARGET
ID=com.korvane.app
export SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct 2>/dev/null || date +%s)}
say() { echo "[package] $*"; }

for tool in dpkg-deb dpkg-shlibdeps fakeroot minisign rsvg-convert strip; do
  command -v "$tool" >/dev/null || { echo "[package] $tool is missing: run tools/install-deps.sh" >&2; exit 1; }
done
[[ -x $BUILD/korvane && -e $BUILD/node && -f $BUILD/sidecar-runtime/sidecar/host.cjs ]] ||
  { echo "[package] $BUILD holds no complete build: run make build first" >&2; exit 1; }

BUILD=$(cd "$BUILD" && pwd)
STAGE=$BUILD/package
DIST=${KORVANE_PACKAGE_DIST:-$BUILD/dist}
rm -rf "$STAGE/tree" "$STAGE/deb" "$STAGE/archive" "$STAGE/shlibs"
mkdir -p "$STAGE" "$DIST"

# --- The installation tree: executable, Node.js runtime, engine, marker.
tree=$STAGE/tree
mkdir -p "$tree/sidecar-runtime"
strip --strip-unneeded -o "$tree/korvane" "$BUILD/korvane"
strip --strip-unneeded -o "$tree/node" "$(readlink -f "$BUILD/node")"
cp -a "$BUILD/sidecar-runtime/sidecar" "$tree/sidecar-runtime/sidecar"
engine=$tree/sidecar-runtime/sidecar
rm -rf "$engine/test" "$engine/testkit" "$engine/node_modules/.korvane-lock"
# Only what runs: the modules of the engine's dependencies as its lock file
# pins them, without its development modules (compiler, types, test helpers).
cp sidecar/package-lock.json "$engine/package-lock.json"
(cd "$engine" && npm prune --omit=dev --no-audit --no-fund --ignore-scripts >/dev/null) ||
  { echo "[package] npm prune --omit=dev failed in $engine" >&2; exit 1; }
rm -f "$engine/package-lock.json"
for dev in $(node -e 'console.log(Object.keys(require("./sidecar/package.json").devDependencies || {}).join(" "))'); do
  [[ ! -e $engine/node_modules/$dev ]] || { echo "[package] development module $dev is still in the engine" >&2; exit 1; }
done
# The modules' own tests, examples and lock files are not part of the engine.
find "$engine/node_modules" -depth -type d \( -name test -o -name tests -o -name __tests__ -o -name example -o -name examples \) \
  -exec rm -rf {} +
find "$engine/node_modules" -type f \( -name package-lock.json -o -name npm-shrinkwrap.json -o -name yarn.lock -o -name pnpm-lock.yaml \) -delete
# Only the built native module of better-sqlite3 is needed at run time.
sqlite=$engine/node_modules/better-sqlite3
if [[ -d $sqlite ]]; then
  rm -rf "$sqlite/deps" "$sqlite/src" "$sqlite/build/Release/obj" "$sqlite/build/Release/obj.target" \
    "$sqlite/build/Release/.deps" "$sqlite/build/Release/test_extension.node" "$sqlite/build/deps"
  find "$sqlite/build" -name '*.a' -delete
fi
# Development leftovers of the modules (dot files, command-line entry points)
# are not part of the engine; the native module is a library, not a program.
find "$engine/node_modules" -mindepth 1 -name '.*' -prune -exec rm -rf {} +
find "$engine/node_modules" -type f -perm /111 -exec chmod a-x {} +
find "$engine/node_modules" -name '*.node' -type f -exec strip --strip-unneeded {} +
# The native SQLite module must match the runtime it ships with.
"$tree/node" -e "new (require('$engine/node_modules/better-sqlite3'))(':memory:').close()" ||
  { echo "[package] the engine's SQLite module does not load in $BUILD/node" >&2; exit 1; }
# What was pruned must not be missed: the pruned engine answers a store read
# on the runtime it ships with.
probe=$(mktemp -d)
reply=$(printf '{"id":1,"op":"store_get","key":"probe"}\n' |
  KORVANE_APP_DIR=$probe KORVANE_ENGINE_BACKEND=sim "$tree/node" "$engine/host.cjs" 2>"$probe/stderr" || true)
rm -rf "$probe"
[[ $reply == '{"id":1,"ok":true,"result":null}' ]] ||
  { echo "[package] the pruned engine does not answer (got: $reply)" >&2; exit 1; }

# --- Shared pieces: icons from one picture, desktop entry, AppStream metadata.
share=$STAGE/share
rm -rf "$share"
for size in 16 24 32 48 64 128 256 512; do
  mkdir -p "$share/icons/hicolor/${size}x${size}/apps"
  rsvg-convert -w "$size" -h "$size" "$HERE/korvane.svg" -o "$share/icons/hicolor/${size}x${size}/apps/$ID.png"
done
mkdir -p "$share/icons/hicolor/scalable/apps" "$share/applications" "$share/metainfo" "$share/man/man1"
sed -e "s/@VERSION@/$VERSION/" "$HERE/korvane.1" >"$share/man/man1/korvane.1"
cp "$HERE/korvane.svg" "$share/icons/hicolor/scalable/apps/$ID.svg"
cp "$HERE/$ID.desktop" "$share/applications/"
release_date=$(date -u -d "@$SOURCE_DATE_EPOCH" +%Y-%m-%d)
sed -e "s/@VERSION@/$VERSION/" -e "s/@DATE@/$release_date/" "$HERE/$ID.metainfo.xml" >"$share/metainfo/$ID.metainfo.xml"

marker() { printf '{"version": "%s", "form": "%s"}\n' "$VERSION" "$1"; }

# --- The Debian package.
if [[ ${KORVANE_PACKAGE_ONLY:-} != archive ]]; then
deb=$STAGE/deb
mkdir -p "$deb/DEBIAN" "$deb/usr/lib" "$deb/usr/bin" "$deb/usr/share/doc/korvane" "$deb/usr/share/lintian/overrides"
cp -a "$tree" "$deb/usr/lib/korvane"
marker deb >"$deb/usr/lib/korvane/korvane-tree.json"
ln -s ../lib/korvane/korvane "$deb/usr/bin/korvane"
cp -a "$share/icons" "$share/applications" "$share/metainfo" "$deb/usr/share/"
mkdir -p "$deb/usr/share/man/man1"
gzip -9n <"$share/man/man1/korvane.1" >"$deb/usr/share/man/man1/korvane.1.gz"
cp "$HERE/copyright" "$deb/usr/share/doc/korvane/copyright"
cp "$HERE/README" "$deb/usr/share/doc/korvane/README"
{
  echo "korvane ($VERSION) unstable; urgency=medium"
  echo
  echo "  * Korvane $VERSION."
  echo
  echo " -- Korvane developers <dev@korvane.app>  $(date -u -R -d "@$SOURCE_DATE_EPOCH")"
} | gzip -9n >"$deb/usr/share/doc/korvane/changelog.gz"
cp "$HERE/lintian-overrides" "$deb/usr/share/lintian/overrides/korvane"
# Dependencies from the binaries' own library needs.
mkdir -p "$STAGE/shlibs/debian"
printf 'Source: korvane\n\nPackage: korvane\nArchitecture: amd64\n' >"$STAGE/shlibs/debian/control"
mapfile -t binaries < <(find "$deb/usr/lib/korvane" -type f \( -name korvane -o -name node -o -name '*.node' \) | sort)
depends=$(cd "$STAGE/shlibs" && dpkg-shlibdeps -O --warnings=0 "${binaries[@]/#/-e}" 2>/dev/null |
  sed -n 's/^shlibs:Depends=//p')
[[ -n $depends ]] || { echo "[package] dpkg-shlibdeps found no dependencies" >&2; exit 1; }
cat >"$deb/DEBIAN/control" <<CONTROL
Package: korvane
Version: $VERSION
Architecture: amd64
Maintainer: Korvane developers <dev@korvane.app>
Installed-Size: $(du -sk --apparent-size "$deb/usr" | cut -f1)
Depends: $depends
Section: net
Priority: optional
Homepage: https://github.com/korvane/korvane
Description: Telegram channel analytics for Linux
 Korvane pulls the posts of the public Telegram channels you follow, with
 their views, forwards and reactions, and builds a dashboard per channel:
 key figures, growth and posting-time charts, a posts feed, top posts, an
 advertising assistant, a content map with semantic search and tag groups.
CONTROL
(cd "$deb" && find usr -type f -print0 | sort -z | xargs -0 md5sum >DEBIAN/md5sums)
compression=(-Zxz)
[[ ${KORVANE_PACKAGE_FAST:-} == 1 ]] && compression=(-Zgzip -z1)
find "$deb" -type d -exec chmod 0755 {} +
fakeroot dpkg-deb "${compression[@]}" --root-owner-group --build "$deb" "$DIST/korvane_${VERSION}_amd64.deb" >/dev/null
say "built $DIST/korvane_${VERSION}_amd64.deb"
fi

# --- The user-local archive.
top=$STAGE/archive/$NAME
mkdir -p "$STAGE/archive"
cp -a "$tree" "$top"
marker archive >"$top/korvane-tree.json"
cp -a "$share" "$top/share"
install -m 0755 "$HERE/install.sh" "$top/install.sh"
install -m 0755 "$HERE/uninstall.sh" "$top/uninstall.sh"
cp "$HERE/README" "$top/README"
archive=$DIST/$NAME.tar.gz
gzip_level=-6
[[ ${KORVANE_PACKAGE_FAST:-} == 1 ]] && gzip_level=-1
tar -C "$STAGE/archive" --sort=name --owner=0 --group=0 --numeric-owner --mtime="@$SOURCE_DATE_EPOCH" \
  -cf - "$NAME" | gzip -n "$gzip_level" >"$archive"
say "built $archive"

# --- Signature and manifest.
key=${KORVANE_SIGNING_KEY:-}
if [[ -z $key ]]; then
  key=$STAGE/throwaway.key
  minisign -G -W -f -p "$STAGE/throwaway.pub" -s "$key" >/dev/null
  say "KORVANE_SIGNING_KEY is not set: signing with a throwaway key generated now ($key)."
  say "That signature is for local checks only; installations trust only the compiled-in release key."
fi
rm -f "$archive.minisig"
minisign -S -s "$key" -m "$archive" -x "$archive.minisig" -t "$NAME.tar.gz" >/dev/null
if [[ -n ${KORVANE_SIGNING_KEY:-} ]]; then
  # A release signature must verify with the key the program has compiled in
  # (the build's KORVANE_UPDATE_PUBLIC_KEY_FILE, by default updates/release-key.pub).
  compiled=$(sed -n 's/^KORVANE_UPDATE_PUBLIC_KEY_FILE:FILEPATH=//p' "$BUILD/CMakeCache.txt")
  compiled=${compiled:-updates/release-key.pub}
  key_line=$(tr -d '\n' <"$compiled" | base64 -d | sed -n 2p)
  minisign -V -q -P "$key_line" -m "$archive" -x "$archive.minisig" ||
    { echo "[package] KORVANE_SIGNING_KEY does not match the compiled-in key ($compiled)" >&2; exit 1; }
fi
node -e '
  const [version, url, archive, sigFile, out, date] = process.argv.slice(1);
  const fs = require("node:fs");
  const manifest = {
    version,
    notes: `Korvane ${version}`,
    pub_date: new Date(Number(date) * 1000).toISOString().replace(/\.\d+Z$/, "Z"),
    // size caps what an updater downloads (docs/updates.md).
    platforms: { "linux-x86_64": { url, signature: fs.readFileSync(sigFile).toString("base64"), size: fs.statSync(archive).size } },
  };
  fs.writeFileSync(out, JSON.stringify(manifest, null, 2) + "\n");
' "$VERSION" "$BASE_URL/$NAME.tar.gz" "$archive" "$archive.minisig" "$DIST/latest.json" "$SOURCE_DATE_EPOCH"
say "built $DIST/latest.json and $archive.minisig"
