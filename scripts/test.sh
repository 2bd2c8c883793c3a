#!/usr/bin/env bash
# Runs every test: installs what is missing, builds the Linux plug-in, harness,
# tools and tests, runs them with CTest, then cross-builds the Windows DLL and
# runs its tests under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."

# Every test process compiles its shaders afresh, as on a machine that never
# ran the plug-in: the driver's compile warnings then show every time.
export MESA_SHADER_CACHE_DISABLE=true

scripts/install-deps.sh
scripts/build.sh
ctest --test-dir build --output-on-failure -j"$(nproc)"

if [[ "${ZYLI_WINDOWS:-1}" == 1 ]]; then
  tests/windows/run-all.sh
fi
