#!/bin/sh
# Removes the Korvane that install.sh put in this user's home:
#   ~/.local/lib/korvane (and the copy an update keeps), ~/.local/bin/korvane,
#   the desktop entry, icons, AppStream metadata and manual page.
# Your data (session, channels, cached posts, media) stays where it is; the
# last line says where. Run it as ~/.local/lib/korvane/uninstall.sh.
set -eu

data=${XDG_DATA_HOME:-$HOME/.local/share}
lib=$HOME/.local/lib/korvane
bin=$HOME/.local/bin
id=com.korvane.app

# The launcher goes only when it is the one install.sh made.
if [ -L "$bin/korvane" ] && [ "$(readlink "$bin/korvane")" = "$lib/korvane" ]; then
  rm -f "$bin/korvane"
fi
rm -f "$data/applications/$id.desktop" "$data/metainfo/$id.metainfo.xml" "$data/man/man1/korvane.1"
for icon in "$data"/icons/hicolor/*/apps/$id.png "$data"/icons/hicolor/scalable/apps/$id.svg; do
  [ -e "$icon" ] && rm -f "$icon"
done
if command -v update-desktop-database >/dev/null 2>&1; then
  update-desktop-database -q "$data/applications" 2>/dev/null || true
fi
if command -v gtk-update-icon-cache >/dev/null 2>&1 && [ -d "$data/icons/hicolor" ]; then
  gtk-update-icon-cache -q -t "$data/icons/hicolor" 2>/dev/null || true
fi
rm -rf "$lib" "$lib.previous" "$lib.installing"

if [ -n "${KORVANE_APP_DIR:-}" ]; then
  kept=$KORVANE_APP_DIR
else
  case ${XDG_DATA_HOME:-} in
    /*) kept=$XDG_DATA_HOME/Korvane ;;
    *) kept=$HOME/.local/share/Korvane ;;
  esac
fi
echo "Korvane is removed from $lib."
echo "Your data stays in $kept; delete that folder to remove it too."
