#!/usr/bin/env bash
# Installs what building and testing need on a Debian 12 machine. Packages that
# are already there are left alone, so a second run costs a few seconds.
set -euo pipefail

packages=(
  build-essential cmake pkg-config
  libglew-dev libegl-dev libgl-dev libopengl-dev libgl1-mesa-dri libegl-mesa0
  libgtest-dev libbenchmark-dev libstb-dev ffmpeg
  libjpeg62-turbo-dev libpng-dev
  libglfw3-dev libimgui-dev xvfb xauth xdotool
  binutils
  clang-14 libclang-rt-14-dev
  glslang-tools
)
if [[ "${ZYLI_WINDOWS:-1}" == 1 ]]; then
  packages+=(g++-mingw-w64-x86-64 wine wine64 zip dpkg-dev)
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "installing: ${missing[*]}" >&2
  sudo_cmd=()
  [[ $(id -u) -eq 0 ]] || sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq "${missing[@]}" >/dev/null
fi
