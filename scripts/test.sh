#!/usr/bin/env bash
# Runs every test: installs what is missing, builds the Linux plug-in, harness,
# tools and tests, runs them with CTest (the soak run among them), runs them
# again built with ASan and UBSan, fuzzes the host boundary for a bounded time,
# then cross-builds the Windows DLL and runs its tests under Wine. Each part
# says how long it took.
set -euo pipefail
cd "$(dirname "$0")/.."

# Every test process compiles its shaders afresh, as on a machine that never
# ran the plug-in: the driver's compile warnings then show every time.
export MESA_SHADER_CACHE_DISABLE=true

part() {
  local name=$1 started=$SECONDS
  shift
  "$@"
  echo "== $name: $((SECONDS - started)) s"
}

part "dependencies" scripts/install-deps.sh
part "Linux build" scripts/build.sh
part "Linux tests" ctest --test-dir build --output-on-failure -j"$(nproc)"

if [[ "${ZYLI_SANITIZE:-1}" == 1 ]]; then
  part "sanitized build and tests" scripts/sanitize.sh
  part "fuzzing" scripts/fuzz.sh
fi

# The Windows part says its own time.
if [[ "${ZYLI_WINDOWS:-1}" == 1 ]]; then
  tests/windows/run-all.sh
fi
