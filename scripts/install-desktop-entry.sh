#!/usr/bin/env bash
# Registers the application for the current user: a desktop entry that starts it and handles
# korvi:// links, with the app's icon. Argument: the application directory. The app writes the
# same entry itself when it starts from somewhere else, so the two must stay alike.
set -euo pipefail
app=${1:?usage: install-desktop-entry.sh <application directory>}
exe="$app/Contents/MacOS/korvi-desktop"
data="${XDG_DATA_HOME:-$HOME/.local/share}"
apps="$data/applications"
icon="$data/icons/hicolor/256x256/apps/com.korvi.controlplane.png"
mkdir -p "$apps" "$(dirname "$icon")"
cp "$(dirname "$0")/../shell/resources/app-icon.png" "$icon"
# Desktop entries quote Exec arguments with double quotes and escape ", `, $ and \ inside.
quoted=$(printf '%s' "$exe" | sed -e 's/[\\"`$]/\\&/g')
cat > "$apps/com.korvi.controlplane.desktop" <<ENTRY
[Desktop Entry]
Type=Application
Version=1.0
Name=Korvi Control
Comment=Korvi Control desktop app
Exec="$quoted" %u
Icon=$icon
Terminal=false
Categories=Utility;
MimeType=x-scheme-handler/korvi;
StartupWMClass=korvi-desktop
ENTRY
if command -v xdg-mime >/dev/null; then
  xdg-mime default com.korvi.controlplane.desktop x-scheme-handler/korvi 2>/dev/null || true
fi
command -v update-desktop-database >/dev/null && update-desktop-database "$apps" 2>/dev/null || true
