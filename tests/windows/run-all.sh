#!/usr/bin/env bash
# The whole Windows part of the test run, in one call (scripts/test.sh makes it
# after the Linux tests):
# 1. scripts/build-windows.sh: GLEW from Debian's source, the release DLL in
#    build-win/dll, its export/import check, the release zip;
# 2. tests/windows/run-wine-tests.sh against that very DLL: the Windows build
#    of the tests under Wine, then the output match with the Linux library
#    (taken from $ZYLI_LINUX_BUILD, default build/).
# Fails when any step fails or a tool is missing; nothing is skipped.
set -euo pipefail

repo="$(cd "$(dirname "$0")/../.." && pwd)"
export ZYLI_WIN_BUILD="${ZYLI_WIN_BUILD:-$repo/build-win}"
started=$SECONDS

echo "== Windows release build and export check"
"$repo/scripts/build-windows.sh"

echo "== Windows tests under Wine and the output match"
status=0
"$repo/tests/windows/run-wine-tests.sh" --plugin "$ZYLI_WIN_BUILD/dll/Zyli_LEDFrame.dll" --compare || status=$?

echo "== Windows part: $((SECONDS - started)) s, $( ((status == 0)) && echo passed || echo FAILED )"
exit "$status"
