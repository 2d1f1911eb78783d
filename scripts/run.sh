#!/usr/bin/env bash
# Sets up, builds and starts Korvi Control. Without a display it runs under a virtual one.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh
scripts/install-desktop-entry.sh "$PWD/build/Korvi Control.app"
exe="$PWD/build/Korvi Control.app/Contents/MacOS/korvi-desktop"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "run: no display found; starting Korvi Control under a virtual display (Xvfb)"
  if [ -z "${DBUS_SESSION_BUS_ADDRESS:-}" ]; then
    exec dbus-run-session -- xvfb-run -a -s "-screen 0 1600x1000x24" "$exe" "$@"
  fi
  exec xvfb-run -a -s "-screen 0 1600x1000x24" "$exe" "$@"
fi
exec "$exe" "$@"
