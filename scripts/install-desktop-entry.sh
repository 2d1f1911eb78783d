#!/usr/bin/env bash
# Registers the application for the current user: a desktop entry that starts it and handles
# korvi:// links. Argument: the application directory.
set -euo pipefail
app=${1:?usage: install-desktop-entry.sh <application directory>}
exe="$app/Contents/MacOS/korvi-desktop"
apps="${XDG_DATA_HOME:-$HOME/.local/share}/applications"
mkdir -p "$apps"
# Desktop entries quote Exec arguments with double quotes and escape ", `, $ and \ inside.
quoted=$(printf '%s' "$exe" | sed -e 's/[\\"`$]/\\&/g')
cat > "$apps/com.korvi.controlplane.desktop" <<ENTRY
[Desktop Entry]
Type=Application
Version=1.0
Name=Korvi Control
Comment=Korvi Control desktop app
Exec="$quoted" %u
Terminal=false
Categories=Utility;
MimeType=x-scheme-handler/korvi;
StartupWMClass=korvi-desktop
ENTRY
if command -v xdg-mime >/dev/null; then
  xdg-mime default com.korvi.controlplane.desktop x-scheme-handler/korvi 2>/dev/null || true
fi
command -v update-desktop-database >/dev/null && update-desktop-database "$apps" 2>/dev/null || true
