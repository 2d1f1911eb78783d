#!/usr/bin/env bash
# Configures and builds the checked tree: clang with AddressSanitizer and UndefinedBehaviorSanitizer,
# in a build directory of its own (build-sanitize/ unless CHECKED_BUILD_DIR says otherwise). One
# tree holds both the libFuzzer targets of fuzz/ (scripts/fuzz.sh) and the whole app with its C++
# tests (scripts/sanitized-tests.sh), so the sanitized code is compiled once.
#   scripts/checked-build.sh [target...]     # no target: everything
#
# Everything carries the fuzzer's coverage counters too, since the app and the fuzz targets share
# their libraries; outside the fuzz targets nothing reads them. The page is the main build's
# (build/, or MAIN_BUILD_DIR) when that build has made it, else this tree builds it itself.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${CHECKED_BUILD_DIR:-build-sanitize}
MAIN_BUILD_DIR=${MAIN_BUILD_DIR:-build}
if [ ! -f "$BUILD_DIR/CMakeCache.txt" ]; then
  web=(-DKORVI_BUILD_WEB=ON)
  if [ -f "$MAIN_BUILD_DIR/shell/web-build.stamp" ]; then
    web=(-DKORVI_BUILD_WEB=OFF -DKORVI_WEB_PREBUILT="$(cd "$MAIN_BUILD_DIR/shell/web-dist" && pwd)")
  fi
  # -O1: the sanitizers' own advice, fast enough for the fuzzer and quick to compile.
  CC=clang CXX=clang++ cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Checked \
    -DCMAKE_CXX_FLAGS_CHECKED="-O1 -g" -DCMAKE_C_FLAGS_CHECKED="-O1 -g" \
    -DKORVI_SANITIZE=ON -DKORVI_BUILD_FUZZ=ON -DKORVI_BUILD_TESTS=ON -DKORVI_BUILD_BENCH=OFF "${web[@]}" >/dev/null
fi
targets=()
(($#)) && targets=(--target "$@")
cmake --build "$BUILD_DIR" -j "$(nproc)" "${targets[@]}"
