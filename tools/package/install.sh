#!/bin/sh
# Installs this Korvane for the current user, without root:
#   ~/.local/lib/korvane        the program (it replaces itself there when it updates)
#   ~/.local/bin/korvane        a link to start it
#   ~/.local/share/...          desktop entry, icons, AppStream metadata, manual page
# Your data is not here but in $XDG_DATA_HOME/Korvane (~/.local/share/Korvane),
# which installing, updating and removing leave alone (see README).
# Run it from the unpacked archive: ./install.sh
# ~/.local/lib/korvane/uninstall.sh removes it again (your data stays).
set -eu

here=$(cd "$(dirname "$0")" && pwd -P)
data=${XDG_DATA_HOME:-$HOME/.local/share}
lib=$HOME/.local/lib/korvane
bin=$HOME/.local/bin
version=$(sed -n 's/.*"version" *: *"\([^"]*\)".*/\1/p' "$here/korvane-tree.json")

if [ "$here" != "$lib" ]; then
  mkdir -p "$(dirname "$lib")"
  rm -rf "$lib.installing"
  cp -a "$here" "$lib.installing"
  rm -rf "$lib"
  mv "$lib.installing" "$lib"
fi
mkdir -p "$bin"
ln -sfn "$lib/korvane" "$bin/korvane"

# Exec= takes the program path quoted, with " ` $ \ escaped, and every \ doubled
# again at the level of the desktop file's strings.
exec_path=$(printf '%s' "$lib/korvane" | sed -e 's/[\\"`$]/\\&/g' -e 's/\\/\\\\/g')
mkdir -p "$data/applications" "$data/metainfo" "$data/icons"
sed "s|^Exec=.*|Exec=\"$(printf '%s' "$exec_path" | sed 's/[|&]/\\&/g')\"|" \
  "$lib/share/applications/com.korvane.app.desktop" >"$data/applications/com.korvane.app.desktop"
cp "$lib/share/metainfo/com.korvane.app.metainfo.xml" "$data/metainfo/"
cp -R "$lib/share/icons/hicolor" "$data/icons/"
mkdir -p "$data/man/man1"
cp "$lib/share/man/man1/korvane.1" "$data/man/man1/"
if command -v update-desktop-database >/dev/null 2>&1; then
  update-desktop-database -q "$data/applications" || true
fi
if command -v gtk-update-icon-cache >/dev/null 2>&1; then
  gtk-update-icon-cache -q -t "$data/icons/hicolor" || true
fi

echo "Korvane $version is installed in $lib."
echo "Start it from your applications menu or with $bin/korvane."
echo "Your data lives in $data/Korvane."
case ":${PATH:-}:" in
  *":$bin:"*) ;;
  *)
    echo "$bin is not on your PATH, so 'korvane' alone is not found yet. Add it with:"
    echo "  echo 'export PATH=\"\$HOME/.local/bin:\$PATH\"' >> ~/.profile   (then log in again)"
    ;;
esac
echo "To remove it: $lib/uninstall.sh"
