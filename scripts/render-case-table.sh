#!/usr/bin/env bash
# Renders a fixed table of cases (defaults, each feature, every debris
# material, the probe effects) into OUT/<case>/f_NNNN.png, so that two builds
# can be compared picture for picture:
#   scripts/render-case-table.sh /tmp/before build-before
#   scripts/render-case-table.sh /tmp/after build
#   diff -r /tmp/before /tmp/after && echo identical
set -euo pipefail
out=${1:?usage: render-case-table.sh OUT [BUILD_DIR]}
build=${2:-build}
render="$build/zyli-render"
probes="$build/tests"
frames=${ZYLI_CASE_FRAMES:-24}

run() {  # case name, then zyli-render arguments
    local name=$1; shift
    mkdir -p "$out/$name"
    "$render" -q --strict --size 320x180 --frames "$frames" --overwrite -o "$out/$name/f_%04d.png" "$@"
}

run defaults
run motion --set Motion_Mode=Motion
run motion-low --set Motion_Mode=Motion --set Motion=0.4 --set Motion_Sens=1 --set Motion_Decay=0.5
run studio --set Studio_3D=1
run volume --set Volume_3D=1
run inertia-0 --set Inertia=0
run inertia-2 --set Inertia=2
run mix-half --set Mix=0.5
run scale-50 --set Render_Scale=50%
run scale-75 --set Render_Scale=75% --set Debris=1 --set Material=Water
run full-frame --set Scope="Full Frame" --set Edge_Smooth=0
run person-luma --set Scope=Person --set Mask_Source="Luma Key" --set Luma_Key=0.3
run all-on --set Motion_Mode=Motion --set Studio_3D=1 --set Volume_3D=1 --set Inertia=2 --set Debris=1 --set Material=Auto
for m in Auto Fragment Solid "Leaf Paper" Water Viscous "Gas Fire" Light Sparks "Sand Dust" Digital; do
    run "material-${m// /-}" --set Debris=1 --set Material="$m"
done
run no-collide --set Debris=1 --set Material=Sand\ Dust --set Collide=0 --set Ground=0

for p in Field Motion Physics Input "Input Size" Picture Clock Beat; do
    run "probe-${p// /-}" --plugin "$probes/ZyliProbeEffect.so" --set Probe="$p" --set Motion_Mode=Motion
done
for p in Displacement "Displaced Input"; do
    run "probe-inertia-${p// /-}" --plugin "$probes/ZyliProbeInertia.so" --set Probe="$p"
done
for p in "Echo Age" "Echo Tap" "Echo Count" Pre "Pre Size" State "State Info"; do
    run "memory-${p// /-}" --plugin "$probes/ZyliProbeMemory.so" --set Probe="$p" --set Tap=2
    ZYLI_MEMORY_PROBE="echoes=2 pre=64x36 state=3 delay" \
        run "memory-small-${p// /-}" --plugin "$probes/ZyliProbeMemory.so" --set Probe="$p" --set Tap=1
done
run still --plugin "$probes/ZyliProbeStill.so" --set Probe=Physics
echo "$(find "$out" -name '*.png' | wc -l) pictures in $out"
