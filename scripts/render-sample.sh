#!/usr/bin/env bash
# The main job on a fresh Debian 12 machine: installs what building and
# rendering need, builds the plug-in and zyli-render into build/, and renders
# the bundled sample through the effect at its defaults into
#   out/sample.png  (one frame)
#   out/sample.mp4  (the 2 s clip, H.264)
# Both are laid over a dark stage colour so any viewer shows them as a host
# would; leave out --background to keep the effect's alpha in the PNG.
set -euo pipefail
cd "$(dirname "$0")/.."

# The Windows cross-build tools are not needed for this.
ZYLI_WINDOWS=0 scripts/install-deps.sh
scripts/build.sh

build/zyli-render -o out/sample.png --background 101018
build/zyli-render -o out/sample.mp4 --background 101018
echo "render-sample: wrote out/sample.png and out/sample.mp4"
