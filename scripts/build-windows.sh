#!/usr/bin/env bash
# Builds the Windows x86-64 release of the plug-in: GLEW from Debian's source,
# the cross-compiled Zyli_LEDFrame.dll, its export/import check, and the zip a
# user unpacks into the host's effect folder (zyli_add_effect's RELEASE):
#   build-win/dist/Zyli_LEDFrame-<version>-win64.zip
# Build directory: build-win, or $ZYLI_WIN_BUILD.
set -euo pipefail

repo="$(cd "$(dirname "$0")/.." && pwd)"
export ZYLI_WIN_BUILD="${ZYLI_WIN_BUILD:-$repo/build-win}"
export ZYLI_WIN_DEPS="${ZYLI_WIN_DEPS:-$ZYLI_WIN_BUILD/deps}"
dll_build="$ZYLI_WIN_BUILD/dll"
dist="$ZYLI_WIN_BUILD/dist"

"$repo/scripts/build-glew-windows.sh"
thumbnails="$("$repo/scripts/linux-thumbnail.sh")"

# The host harness and tests are Linux programs; the cross build makes the DLL only.
cmake -S "$repo" -B "$dll_build" \
  -DCMAKE_TOOLCHAIN_FILE="$repo/cmake/mingw-w64-x86_64.cmake" \
  -DZYLI_THUMBNAIL_DIR="$thumbnails" \
  -DCMAKE_BUILD_TYPE=Release \
  -DZYLI_BUILD_TESTS=OFF >/dev/null
cmake --build "$dll_build" -j2 --target zyli_ledframe
dll="$dll_build/Zyli_LEDFrame.dll"

"$repo/tests/windows/check_dll_exports.sh" "$dll"

# ---------------------------------------------------------------- package
missing=()
for f in README.md LICENSE; do [[ -f $repo/$f ]] || missing+=("$f"); done
if ((${#missing[@]})); then
  echo "build-windows: no ${missing[*]} at the top of the repository; not packaging a release without it" >&2
  exit 1
fi
# Flat layout: the DLL sits directly in the effect folder, its notes beside it.
cmake --build "$dll_build" -j2 --target zyli_ledframe_zip
version="$(sed -n 's/^project([A-Za-z]* VERSION \([0-9.]*\).*/\1/p' "$repo/CMakeLists.txt")"
zip_file="$dll_build/dist/Zyli_LEDFrame-$version-win64.zip"
[[ -f $zip_file ]] || { echo "build-windows: no $zip_file" >&2; exit 1; }
mkdir -p "$dist"
cp "$zip_file" "$dist/"
echo "build-windows: $dist/$(basename "$zip_file")"
