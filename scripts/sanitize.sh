#!/usr/bin/env bash
# The whole Linux suite built with ASan and UBSan (clang): any memory error,
# undefined behaviour or leak of ours fails it.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/build-sanitized.sh
source scripts/sanitizer-env.sh
ctest --test-dir build-sanitize --output-on-failure -j"$(nproc)"
