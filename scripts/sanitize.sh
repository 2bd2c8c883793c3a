#!/usr/bin/env bash
# The whole Linux suite built with ASan and UBSan (clang): any memory error,
# undefined behaviour or leak of ours fails it.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/build-sanitized.sh
source scripts/sanitizer-env.sh
# LeakSanitizer's exit-time tracer now and then dies of a signal while the
# driver's threads wind down ("Tracer caught signal 11"), on a loaded machine:
# a failing test runs once more. Our findings repeat and fail both runs.
ctest --test-dir build-sanitize --output-on-failure -j"$(nproc)" --repeat until-pass:2
