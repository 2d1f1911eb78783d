#!/usr/bin/env bash
# The whole app built with the address and undefined-behaviour sanitizers in the checked tree
# (scripts/checked-build.sh: clang, the tree the fuzz targets share), and its C++ tests run against it: the shell's and the stand-in's
# unit tests, and the functional tests that start the real window (commands, the bridge, the page
# scheme, deep links, updates, the tray, notifications, the glow, speech) with the sanitized
# korvi-desktop and the sanitized stand-in it starts. The web's own tests (jsdom, Chromium) drive
# no native code of the shell and run in the main build.
#
# The window tests take the backend's fixed port: run this alone (CI holds the window lock
# around the whole run, so this script does not take it again).
#
# Leaks are not checked: GLib and WebKit keep their type data and caches for the life of the
# process. WebKit's web processes are not instrumented. Every sanitizer report, also from a child
# whose output no test reads (the stand-in under the window, the app under the web driver), goes
# to a file of its own; any such file fails the run and is printed.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${CHECKED_BUILD_DIR:-build-sanitize}
scripts/checked-build.sh

reports="$(cd "$BUILD_DIR" && pwd)/sanitizer-reports"
rm -rf "$reports"
mkdir -p "$reports"
export ASAN_OPTIONS="detect_leaks=0:halt_on_error=1:log_path=$reports/asan"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:log_path=$reports/ubsan"
# No accessibility bus runs under the virtual display; waiting for one only slows every start.
export NO_AT_BRIDGE=1 GTK_A11Y=none

status=0
(cd "$BUILD_DIR" && dbus-run-session -- xvfb-run -a -s "-screen 0 1600x1000x24" \
  ctest --output-on-failure -j "$(( $(nproc) > 4 ? 4 : $(nproc) ))" --timeout 300 -E '^web_(unit|e2e)$') || status=$?

if [ -n "$(ls -A "$reports")" ]; then
  for f in "$reports"/*; do echo "==== sanitizer report $(basename "$f")"; cat "$f"; done >&2
  echo "sanitized tests: $(ls "$reports" | wc -l) sanitizer report(s), in $reports" >&2
  exit 1
fi
exit "$status"
