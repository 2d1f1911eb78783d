#!/usr/bin/env bash
# Installs everything the build, the app and the tests need on a fresh Debian 12 machine.
# Safe to run again: apt and npm skip what is already there.
set -euo pipefail
cd "$(dirname "$0")/.."

APT_PACKAGES=(
  build-essential cmake ninja-build pkg-config git
  libgtk-3-dev libwebkit2gtk-4.1-dev libsoup-3.0-dev libsodium-dev libbrotli-dev nlohmann-json3-dev
  libdbusmenu-glib-dev libsqlite3-dev libgtest-dev libgdk-pixbuf-2.0-dev libwebp-dev
  libqrencode-dev libzbar-dev
  libespeak-ng-dev espeak-ng libpocketsphinx-dev pocketsphinx-en-us
  pulseaudio pulseaudio-utils gstreamer1.0-pulseaudio
  gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-plugins-bad gstreamer1.0-libav
  xvfb xauth dbus-x11 dbus x11-utils xdotool procps xdg-utils minisign chromium webkit2gtk-driver weston
  clang libclang-rt-dev
)

missing=()
for p in "${APT_PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  echo "setup: installing ${missing[*]}"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

if ! command -v node >/dev/null || [ "$(node -p 'process.versions.node.split(".")[0]')" -lt 20 ]; then
  echo "setup: Node.js 20 or newer is required for the web build" >&2
  exit 1
fi

# npm ci only when the lock changed since the last install.
stamp=web/node_modules/.korvi-lock.sha
want=$(sha256sum web/package-lock.json | cut -d' ' -f1)
if [ ! -f "$stamp" ] || [ "$(cat "$stamp")" != "$want" ]; then
  (cd web && npm ci --no-audit --no-fund --loglevel=error)
  echo "$want" > "$stamp"
fi
