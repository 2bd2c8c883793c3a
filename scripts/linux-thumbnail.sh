#!/usr/bin/env bash
# Builds every effect's thumbnail in the Linux build ($ZYLI_LINUX_BUILD,
# default build/) and prints the folder of the sources it made (one folder per
# library): the Windows builds embed those same sources, since only the Linux
# build has a renderer to draw them.
set -euo pipefail

repo="$(cd "$(dirname "$0")/.." && pwd)"
linux_build="${ZYLI_LINUX_BUILD:-$repo/build}"
[[ -f $linux_build/CMakeCache.txt ]] ||
  cmake -S "$repo" -B "$linux_build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$linux_build" -j2 --target zyli_thumbnails >&2
echo "$linux_build/thumbnail"
