#!/usr/bin/env bash
# The whole Linux suite built with ASan and UBSan (clang): any memory error,
# undefined behaviour or leak of ours fails it.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/build-sanitized.sh
source scripts/sanitizer-env.sh
# Libraries stay mapped until the leak check at exit: GLX unloads the GL
# driver with its display, and a leak in unloaded code has no library name
# for the suppressions to match (tests/reliability/keep_libraries_loaded.c).
LD_PRELOAD="$PWD/build-sanitize/tests/reliability/libzyli-keep-loaded.so" \
  ctest --test-dir build-sanitize --output-on-failure -j"$(nproc)"
