#!/usr/bin/env bash
# Configures and builds the clang build with AddressSanitizer and
# UndefinedBehaviorSanitizer (and libFuzzer coverage for the fuzz target) into
# build-sanitize/, and prints the sanitizer settings for the caller to export.
set -euo pipefail
cd "$(dirname "$0")/.."
# The build itself runs sanitized programs (the thumbnail is drawn by zyli-render).
source scripts/sanitizer-env.sh
cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 -DZYLI_FUZZ=ON >/dev/null
cmake --build build-sanitize -j"$(nproc)"
