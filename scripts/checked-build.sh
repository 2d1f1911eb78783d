#!/usr/bin/env bash
# Configures and builds the checked tree: clang with AddressSanitizer and UndefinedBehaviorSanitizer
# and the libFuzzer targets of fuzz/, in a build directory of its own (build-fuzz/ unless
# FUZZ_BUILD_DIR says otherwise).
#   scripts/checked-build.sh target...
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${FUZZ_BUILD_DIR:-build-fuzz}
if [ ! -f "$BUILD_DIR/CMakeCache.txt" ]; then
  CC=clang CXX=clang++ cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKORVI_SANITIZE=ON \
    -DKORVI_BUILD_FUZZ=ON -DKORVI_BUILD_TESTS=OFF -DKORVI_BUILD_WEB=OFF >/dev/null
fi
cmake --build "$BUILD_DIR" -j "$(nproc)" --target "$@"
