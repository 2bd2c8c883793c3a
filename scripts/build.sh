#!/usr/bin/env bash
# Configures and builds the Linux plug-in, the host harness, the tools and the
# tests into build/.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)"
