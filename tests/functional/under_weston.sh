#!/usr/bin/env bash
# Runs a command with a headless Wayland compositor of its own (weston) as its only display: the
# window opens as a Wayland client, with no X server to fall back on.
set -euo pipefail
runtime=$(mktemp -d)
chmod 700 "$runtime"
export XDG_RUNTIME_DIR=$runtime
socket=korvi-wayland
weston --backend=headless-backend.so --socket="$socket" --idle-time=0 --width=1600 --height=1000 \
  >"$runtime/weston.log" 2>&1 &
weston_pid=$!
cleanup() {
  kill "$weston_pid" 2>/dev/null || true
  wait "$weston_pid" 2>/dev/null || true
  rm -rf "$runtime"
}
trap cleanup EXIT
for _ in $(seq 200); do
  [ -S "$runtime/$socket" ] && break
  kill -0 "$weston_pid" 2>/dev/null || { cat "$runtime/weston.log" >&2; exit 1; }
  sleep 0.05
done
[ -S "$runtime/$socket" ] || { echo "weston did not open its socket" >&2; cat "$runtime/weston.log" >&2; exit 1; }
unset DISPLAY
export WAYLAND_DISPLAY=$socket GDK_BACKEND=wayland
"$@"
