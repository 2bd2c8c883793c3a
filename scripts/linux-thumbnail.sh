#!/usr/bin/env bash
# Builds the plug-in's thumbnail in the Linux build ($ZYLI_LINUX_BUILD, default
# build/) and prints the source it made: the Windows builds embed that same
# source, since only the Linux build has a renderer to draw it.
set -euo pipefail

repo="$(cd "$(dirname "$0")/.." && pwd)"
linux_build="${ZYLI_LINUX_BUILD:-$repo/build}"
[[ -f $linux_build/CMakeCache.txt ]] ||
  cmake -S "$repo" -B "$linux_build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$linux_build" -j2 --target zyli_thumbnail >&2
echo "$linux_build/thumbnail/thumbnail.cpp"
